/*
 * ztarbo: every option id, result id and status-word value of the thirteen
 * algorithm kinds.
 *
 * Options are set and read through entry slots 10 to 15 (integers,
 * doubles, callbacks), results through slots 24 to 30; result 700 of every
 * kind is its status word.  The ids that mean the same in every kind that
 * has them come first; each kind's section then lists the common ids it
 * answers (with its defaults and, where it differs, its meaning) and names
 * its own ids and status words.  An id a kind does not list answers
 * 0x803fc003 (ZT_E_INVALID).
 *
 * Names: ZT_<KIND>_OPT_..., ZT_<KIND>_RES_... and ZT_<KIND>_STATUS_..., the
 * kind as in ZT_KIND_ (ztarbo.h), shortest paths as ZT_SP_.  Types: i32 and
 * f64 options go through the integer and double slots; an array result's
 * length comes from slot 27.  "largest double" is 1.7976931348623157e308,
 * "missing" the plain missing value (ZT_MISSING_BITS of zt_missing.h).
 */
#ifndef ZT_IDS_H
#define ZT_IDS_H

#include <stdint.h>

#include "zt_missing.h"
#include "zt_status.h"

/* ---- option ids shared by the kinds that have them -------------------- */
enum {
    ZT_OPT_LOG_LEVEL = 100,     /* i32: journal messages, more as it rises */
    ZT_OPT_TRACE_LEVEL = 101,   /* i32: formatted trace lines, more as it rises */
    ZT_OPT_PROGRESS_FREQ = 102, /* i32: a progress line every n-th step */
    ZT_OPT_TIME_MEASURE = 103,  /* i32: the time limit counts 0 CPU seconds, else real seconds */
    ZT_OPT_COUNT_LIMIT = 106,   /* i32: most solutions (cliques, cycles, cuts, eigenpairs) */
    ZT_OPT_TIME_LIMIT = 300,    /* f64: seconds; the largest double is none */
    ZT_OPT_OBJ_CONSTANT = 301,  /* f64: added to objective results 902 and 906 */
    ZT_OPT_INTERRUPT_ARG = 500, /* pointer: argument of the interrupt check */
    ZT_OPT_CALLBACK_ARG = 501,  /* pointer: argument of the per-solution callback */
    ZT_OPT_INTERRUPT_FN = 600,  /* function: the interrupt check; non-zero stops the solve */
    ZT_OPT_CALLBACK_FN = 601    /* function: per-solution callback; 0 rejects the solution */
};

/* ---- result ids shared by the kinds that have them -------------------- */
enum {
    ZT_RES_STATUS = 700,        /* i32: the status word; ZT_STATUS_NOT_SOLVED before any solve */
    ZT_RES_COUNT1 = 701,        /* i32: the kind's first count */
    ZT_RES_COUNT2 = 702,        /* i32: the kind's second count */
    ZT_RES_SOLUTION = 704,      /* i32: 1 when a solution is there, else 0 */
    ZT_RES_CPU_SECONDS = 900,   /* f64: CPU seconds of the solve */
    ZT_RES_REAL_SECONDS = 901,  /* f64: real seconds of the solve */
    ZT_RES_OBJECTIVE = 902,     /* f64: objective plus option 301 */
    ZT_RES_OBJECTIVE_RAW = 906, /* f64: objective, or a huge negative value without a solution */
    ZT_RES_LINKS = 1102,        /* array: the links of the solution (handles, or indices) */
    ZT_RES_CLOSURE_GRAPH = 1700 /* handle (slot 30): the graph the solve made */
};

/* ---- status words shared by every kind -------------------------------- */
enum {
    ZT_STATUS_NOT_SOLVED = -1 /* no solve yet, or a result made and not solved */
};
/* The word of a solve that ran out of memory, in the kinds that say so:
   the call status 0x803fc002 itself. */
#define ZT_STATUS_NO_MEMORY ((int32_t)ZT_E_NOMEM)

/* ---- kind 1, linear assignment ----------------------------------------
   Options: 100 (i32, default 1), 101 (i32, default 0: above 1, a line per
   pair fixed by the link bounds), 301 (f64, default 0.0).
   Results: 700 (ZT_STATUS_NO_MEMORY too); 704 1 at status 3; 900, 901;
   902 objective + 301; 906 the objective at status 3 + 301; 1102 the
   links of the assigned pairs (graph solves; the capacity must equal the
   count). */
enum {
    ZT_ASSIGNMENT_OPT_TOLERANCE = 455, /* f64, default 1e-6: reduction and augmentation tolerance */
    ZT_ASSIGNMENT_RES_COLUMN_PER_ROW = 1200 /* i32 array: each input row's column, -1 for none */
};
enum {
    ZT_ASSIGNMENT_STATUS_OPTIMAL = 3,       /* optimal, every core row on a real pair */
    ZT_ASSIGNMENT_STATUS_BIG_M = 1,         /* assigned, some core rows only on absent pairs */
    ZT_ASSIGNMENT_STATUS_INTERRUPTED = 7,   /* stopped by the interrupt check */
    ZT_ASSIGNMENT_STATUS_BAD_VALUE = -2,    /* a matrix value infinite (I, M) or too large; a faulty store */
    ZT_ASSIGNMENT_STATUS_NOT_DIRECTED = -4, /* the graph is not directed with links at their tail */
    ZT_ASSIGNMENT_STATUS_TOO_LARGE = -8,    /* a link weight above 1.3407807929943e154 */
    ZT_ASSIGNMENT_STATUS_MISSING = -9,      /* a link weight missing */
    ZT_ASSIGNMENT_STATUS_NOT_BIPARTITE = -20 /* some link head has links of its own */
};

/* ---- kind 2, minimum spanning tree ------------------------------------
   Options: 100 (i32, default 1), 301 (f64, default 0.0).
   Results: 700; 704 1 once a run finished; 900, 901; 902 total weight +
   301; 906 objective + 301; 1102 the tree's link indices (i32 array) or
   its links (handles, graph solves). */
enum {
    ZT_MST_RES_TAILS = 1100,       /* i32 array: tail node of each tree link */
    ZT_MST_RES_HEADS = 1101,       /* i32 array: head node of each tree link */
    ZT_MST_RES_INPUT_LINKS = 1400, /* f64 array: 1.0 for each input link in the tree, else 0.0 */
    ZT_MST_RES_WEIGHTS = 1404      /* f64 array: weight of each tree link */
};
enum {
    ZT_MST_STATUS_SOLVED = 3,      /* a tree, or a forest of an unconnected network */
    ZT_MST_STATUS_INTERRUPTED = 7, /* stopped by the interrupt check */
    ZT_MST_STATUS_FAILED = -2,     /* the run failed */
    ZT_MST_STATUS_DIRECTED = -3,   /* the graph is directed */
    ZT_MST_STATUS_TOO_LARGE = -8,  /* a cost above 1.3407807929943e154, or not a number */
    ZT_MST_STATUS_MISSING = -9     /* a cost missing */
};

/* ---- kind 3, travelling salesman --------------------------------------
   Options: 100 (i32, default 1), 101 (i32, default 0), 103 (i32, default
   0), 300 (f64, default the largest double), 301 (f64, default 0.0: added
   to every tour length and objective).  The solver keys of slots 16 to 19
   are the mixed-integer solver's own (zt_milp.h): integer 3031, 3150,
   3170, 3190, 3220, 3250, 3270, 3280, 3300, 3301, 3320 and double 3020,
   3125, 3180, 3260, 3290; unset (-1, missing) but 3250 and 3031 (0).
   Results: 700; 704 number of tours found; 900, 901; 902 tour length +
   301; 1102 the link of each tour step (handles). */
enum {
    ZT_TSP_OPT_MILP_BRANCHING = 102,      /* i32, default -1: handed to the solver as key 150 */
    ZT_TSP_OPT_MILP_SOLUTION_LIMIT = 106, /* i32, default -1: handed to the solver as key 3200 */
    ZT_TSP_OPT_USE_MILP = 220,            /* i32, default 1: 0 heuristics only, else ztmipsv too */
    ZT_TSP_OPT_MAX_CUTS = 221,            /* i32, default 5: subtour cuts per cut round */
    ZT_TSP_OPT_PRIMAL_IN = 222, /* i32, default 0: non-zero, start tour from link attribute 70 */
    ZT_TSP_OPT_FIX_CHECK_LIMIT =
        223, /* i32, default 10000: solver nodes over which fixed columns count */
    ZT_TSP_OPT_RESTART_FRAC =
        400 /* f64, default 0.3: share of columns fixed at 0 that asks a restart */
};
enum {
    ZT_TSP_BOUNDS_LOWER = 2,           /* f64 array (slots 29, 43; slot 42): link lower bounds */
    ZT_TSP_BOUNDS_UPPER = 3,           /* f64 array (slots 29, 43; slot 42): link upper bounds */
    ZT_TSP_RES_SOLVER_CUTS = 703,      /* i32: the solver's cut count (ZT_MILP_ATTR_CUT_COUNT) */
    ZT_TSP_RES_SOLVER_NODES = 705,     /* i32: the solver's node count (ZT_MILP_ATTR_NODE_COUNT) */
    ZT_TSP_RES_ROOT_BOUND = 903,       /* f64: the solver's ZT_MILP_ATTR_ROOT_BOUND */
    ZT_TSP_RES_ROOT_LP = 904,          /* f64: the solver's ZT_MILP_ATTR_ROOT_LP */
    ZT_TSP_RES_LOWER_BOUND = 906,      /* f64: proved lower bound of the tour length */
    ZT_TSP_RES_REL_GAP = 907,          /* f64: relative gap of tour and bound */
    ZT_TSP_RES_ABS_GAP = 908,          /* f64: absolute gap of tour and bound */
    ZT_TSP_RES_SOLUTION_SECONDS = 909, /* f64: the solver's ZT_MILP_ATTR_SOLUTION_SECONDS */
    ZT_TSP_RES_STEP_FROM = 1100,       /* i32 array: start node of each tour step */
    ZT_TSP_RES_STEP_TO = 1101,         /* i32 array: end node of each tour step */
    ZT_TSP_RES_NODE_POS = 1103,        /* i32 array: position of each node in the tour */
    ZT_TSP_RES_STEP_WEIGHT = 1404      /* f64 array: weight of each tour step */
};
enum {
    ZT_TSP_STATUS_FAILED = -2,            /* bad weights, nothing enabled, or a failed final tour */
    ZT_TSP_STATUS_SELF_LOOPS = -3,        /* the graph's spec allows self-loops */
    ZT_TSP_STATUS_INFEASIBLE = 1,         /* no tour can exist (solver 14) */
    ZT_TSP_STATUS_UNBOUNDED = 2,          /* the solver's status 16 */
    ZT_TSP_STATUS_OPTIMAL = 3,            /* proved optimal (solver 10) */
    ZT_TSP_STATUS_TIME_LIMIT_TOUR = 4,    /* time limit, with a tour (solver 58) */
    ZT_TSP_STATUS_TIME_LIMIT_NO_TOUR = 5, /* time limit, without one (solver 59) */
    ZT_TSP_STATUS_INTERRUPTED_TOUR = 6,   /* interrupt check, with a tour (solver 65) */
    ZT_TSP_STATUS_INTERRUPTED_NO_TOUR = 7,        /* interrupt check, without one (solver 66) */
    ZT_TSP_STATUS_SOLVER_CALLBACK_FAILED = 8,     /* the solver's status 54 */
    ZT_TSP_STATUS_SOLVER_12 = 9,                  /* the solver's status 12 */
    ZT_TSP_STATUS_SOLVER_INF_OR_UNBOUNDED = 10,   /* the solver's status 18 */
    ZT_TSP_STATUS_SOLVER_SOLUTION_LIMIT = 11,     /* the solver's status 50 */
    ZT_TSP_STATUS_SOLVER_ABORTED = 12,            /* the solver's status 51 */
    ZT_TSP_STATUS_SOLVER_NO_MEMORY = 13,          /* the solver's status 53 */
    ZT_TSP_STATUS_SOLVER_NODE_LIMIT_TOUR = 14,    /* the solver's status 56 */
    ZT_TSP_STATUS_SOLVER_NODE_LIMIT_NO_TOUR = 15, /* the solver's status 57 */
    ZT_TSP_STATUS_SOLVER_NUMERIC_TOUR = 16,       /* the solver's status 61 */
    ZT_TSP_STATUS_SOLVER_NUMERIC_NO_TOUR = 17,    /* the solver's status 62 */
    ZT_TSP_STATUS_STOPPED_TOUR = 18,              /* the solver's run ended early, with a tour */
    ZT_TSP_STATUS_STOPPED_NO_TOUR = 19,           /* the same without one */
    ZT_TSP_STATUS_HEURISTIC_TOUR = 20,            /* heuristics only, with a tour */
    ZT_TSP_STATUS_HEURISTIC_NO_TOUR = 21,         /* heuristics only, without one */
    ZT_TSP_STATUS_NOT_A_TOUR = 22,                /* the final solution does not form a tour */
    ZT_TSP_STATUS_SOLVING = 62                    /* a result made or resized, not yet solved */
};

/* ---- kind 4, minimum-cost network flow --------------------------------
   Options: 100 (i32, default 2), 101 (i32, default 0; 5 or more also
   writes "networkinfo.txt"), 102 (i32, default -1: chosen by the solve;
   0 none), 103 (i32, default 0), 300 (f64, default the largest double),
   301 (f64, default 0.0).
   Results: 700 (ZT_STATUS_NO_MEMORY too); 704 1 at status 3 or 9; 900,
   901; 902 (objective + 301) x 302; 906 the same at status 3 or 9, else
   -1.3407807929943e154.  The arrays follow the linear program's columns and rows when the network
   was built from one, else the links and nodes. */
enum {
    ZT_MCF_OPT_UNUSED_104 = 104,     /* i32, default 2147483647: stored and answered only */
    ZT_MCF_OPT_LOG_DETAIL = 160,     /* i32, default 2: component notes and progress lines */
    ZT_MCF_OPT_ROUND_FLOWS = 162,    /* i32, default 0: non-zero rounds optimal flows to integers */
    ZT_MCF_OPT_OBJ_MULTIPLIER = 302, /* f64, default 1.0: multiplies objective + 301 */
    ZT_MCF_OPT_OPT_TOL = 455,        /* f64, default 1e-6: reduced-cost and dual tolerance */
    ZT_MCF_OPT_FEAS_TOL = 456,       /* f64, default 1e-6: bound, supply and primal tolerance */
    ZT_MCF_OPT_SKIP_LP_BASIS = 1611  /* i32, default 0: non-zero, no basis built after a solve */
};
enum {
    ZT_MCF_RES_ITERATIONS = 703,     /* i32: pivots, summed over the components */
    ZT_MCF_RES_NET_ROWS = 780,       /* i32: network rows of the linear program, -1 without */
    ZT_MCF_RES_NET_COLS = 781,       /* i32: network columns of the linear program, -1 without */
    ZT_MCF_RES_BOUND_INF = 903,      /* f64: largest bound violation */
    ZT_MCF_RES_PRIMAL_INF = 904,     /* f64: largest supply (row) violation */
    ZT_MCF_RES_DUAL_INF = 905,       /* f64: largest reduced-cost sign violation */
    ZT_MCF_RES_FLOWS = 1400,         /* f64 array: flow of each link (column) */
    ZT_MCF_RES_DUALS = 1401,         /* f64 array: dual of each node (row) */
    ZT_MCF_RES_REDUCED_COSTS = 1402, /* f64 array: reduced cost of each link (column) */
    ZT_MCF_RES_ROW_ACTIVITIES = 1403 /* f64 array: activity of each row of the linear program */
};
enum {
    ZT_MCF_STATUS_MISSING_COST = -9, /* a link cost missing */
    ZT_MCF_STATUS_TOO_LARGE = -8,    /* a cost, bound or supply above 1e15 in magnitude */
    ZT_MCF_STATUS_NOT_DIRECTED = -4, /* the input is not a directed network */
    ZT_MCF_STATUS_INFINITE_BOUND =
        -2, /* an infinite lower bound, or a supply range unbounded both ways */
    ZT_MCF_STATUS_INFEASIBLE = 1,      /* infeasible */
    ZT_MCF_STATUS_UNBOUNDED = 2,       /* unbounded */
    ZT_MCF_STATUS_OPTIMAL = 3,         /* optimal */
    ZT_MCF_STATUS_TIME_LIMIT = 5,      /* time limit reached */
    ZT_MCF_STATUS_INTERRUPTED = 7,     /* stopped by the interrupt check */
    ZT_MCF_STATUS_RELAXED_OPTIMAL = 9, /* optimal after the relaxed verification */
    ZT_MCF_STATUS_VERIFY_FAILED = 17   /* the verification failed */
};

/* ---- kind 5, connected and strongly connected components --------------
   Options: 100 (i32, default 1).
   Results: 700; 701 component count; 900, 901. */
enum {
    ZT_CONCOMP_OPT_METHOD =
        105, /* i32, default -1234 (chosen by direction): 0 depth-first, else union-find */
    ZT_CONCOMP_RES_COMPONENTS = 1104 /* i32 array: the component of each node */
};
enum {
    ZT_CONCOMP_STATUS_SOLVED = 0,
    ZT_CONCOMP_STATUS_FAILED = -2,              /* the run failed */
    ZT_CONCOMP_STATUS_DIRECTED_UNION_FIND = -3, /* union-find asked for a directed graph */
    ZT_CONCOMP_STATUS_OUT_OF_MEMORY = 19        /* the run ran out of memory */
};

/* ---- kind 6, biconnected components and articulation points -----------
   Options: 100 (i32, default 1).
   Results: 700; 701 component count; 900, 901. */
enum {
    ZT_BICONCOMP_RES_ARTICULATIONS = 760, /* i32: articulation point count */
    ZT_BICONCOMP_RES_COMPONENTS =
        1104,                     /* i32 array: component of each link by creation index, -1 none */
    ZT_BICONCOMP_RES_FLAGS = 1220 /* i32 array: 1 for each articulation point, else 0 */
};
enum {
    ZT_BICONCOMP_STATUS_SOLVED = 0,
    ZT_BICONCOMP_STATUS_FAILED = -2,       /* the run failed */
    ZT_BICONCOMP_STATUS_DIRECTED = -3,     /* the graph is directed */
    ZT_BICONCOMP_STATUS_OUT_OF_MEMORY = 19 /* the run ran out of memory */
};

/* ---- kind 7, cycles ----------------------------------------------------
   Options: 100 (i32, default 0), 103 (i32, default 0), 106 (i32, default
   2147483647 cycles), 300 (f64, default the largest double), 301 (f64,
   default 0.0, not used), 501, 601 (callback(i32 entries, i32 nodes,
   argument); 0 rejects the cycle).
   Results: 700 (ZT_STATUS_NO_MEMORY too); 701 cycle count (low 32 bits);
   704 1 when a cycle was counted; 900, 901. */
enum {
    ZT_CYCLES_OPT_STORE = 180,        /* i32, default 1: non-zero keeps the cycles, 0 only counts */
    ZT_CYCLES_OPT_MODE = 181,         /* i32, default 1: non-zero one cycle or existence, 0 all */
    ZT_CYCLES_OPT_MAX_LENGTH = 182,   /* i32, default 2147483647: most links of a kept cycle */
    ZT_CYCLES_OPT_MIN_LENGTH = 183,   /* i32, default 1: fewest links of a kept cycle */
    ZT_CYCLES_OPT_MAX_NODE_SUM = 360, /* f64, default missing (not set): most node-weight sum */
    ZT_CYCLES_OPT_MIN_NODE_SUM = 361, /* f64, default missing (not set): least node-weight sum */
    ZT_CYCLES_OPT_MAX_LINK_SUM = 362, /* f64, default missing (not set): most link-weight sum */
    ZT_CYCLES_OPT_MIN_LINK_SUM = 363, /* f64, default missing (not set): least link-weight sum */
    ZT_CYCLES_RES_LENGTHS = 1240,     /* i32 array: entry count of each kept cycle */
    ZT_CYCLES_RES_ENTRIES = 1241 /* i32 array: nodes of every kept cycle, its first repeated last */
};
enum {
    ZT_CYCLES_STATUS_DONE = 0,
    ZT_CYCLES_STATUS_TIME_LIMIT_FOUND = 4, /* time limit, a cycle counted */
    ZT_CYCLES_STATUS_TIME_LIMIT_NONE = 5,  /* time limit, none counted */
    ZT_CYCLES_STATUS_STOPPED_FOUND = 6,    /* interrupt check, a cycle counted */
    ZT_CYCLES_STATUS_STOPPED_NONE = 7,     /* interrupt check, none counted */
    ZT_CYCLES_STATUS_COUNT_LIMIT = 8,      /* count limit reached */
    ZT_CYCLES_STATUS_FAILED = -2,          /* the run failed */
    ZT_CYCLES_STATUS_TOO_LARGE = -8,       /* a node or link weight above 1.3407807929943e154 */
    ZT_CYCLES_STATUS_MISSING = -9          /* a node or link weight missing */
};

/* ---- kind 8, maximal cliques -------------------------------------------
   Options: 100 (i32, default 0), 103 (i32, default 0), 106 (i32, default
   2147483647 cliques), 300 (f64, default the largest double), 301 (f64,
   default 0.0, not used), 501, 601 (callback(i32 size, i32 members,
   argument); 0 rejects the clique).
   Results: 700; 701 clique count; 704 1 when a clique was recorded; 900,
   901. */
enum {
    ZT_CLIQUES_RES_SIZES = 1260,  /* i32 array: size of each clique */
    ZT_CLIQUES_RES_MEMBERS = 1261 /* i32 array: members of every clique, clique after clique */
};
enum {
    ZT_CLIQUES_STATUS_DONE = 0,
    ZT_CLIQUES_STATUS_TIME_LIMIT_FOUND = 4, /* time limit, a clique recorded */
    ZT_CLIQUES_STATUS_TIME_LIMIT_NONE = 5,  /* time limit, none recorded */
    ZT_CLIQUES_STATUS_STOPPED_FOUND = 6,    /* interrupt check, a clique recorded */
    ZT_CLIQUES_STATUS_STOPPED_NONE = 7,     /* interrupt check, none recorded */
    ZT_CLIQUES_STATUS_COUNT_LIMIT = 8,      /* count limit reached */
    ZT_CLIQUES_STATUS_FAILED = -2,          /* the call failed */
    ZT_CLIQUES_STATUS_NOT_UNDIRECTED = -3   /* the graph is not undirected */
};

/* ---- kind 9, transitive closure ----------------------------------------
   Options: 100 (i32, default 1).
   Results: 700; 900, 901; 1700 the closure graph (slot 30), owned by the
   result. */
enum {
    ZT_CLOSURE_OPT_LINK_LIMIT =
        458,                     /* f64, default the largest double: links plus additions tried */
    ZT_CLOSURE_RES_TAILS = 1100, /* i32 array: tail of each link of the closure graph */
    ZT_CLOSURE_RES_HEADS = 1101  /* i32 array: head of each link of the closure graph */
};
enum {
    ZT_CLOSURE_STATUS_DONE = 0,
    ZT_CLOSURE_STATUS_INTERRUPTED = 7, /* stopped by the interrupt check */
    ZT_CLOSURE_STATUS_LINK_LIMIT = 30, /* option 458 reached */
    ZT_CLOSURE_STATUS_FAILED = -2      /* the run failed */
};

/* ---- kind 10, minimum cut ----------------------------------------------
   Options: 100 (i32, default 0), 106 (i32, default 1: most cuts returned),
   301 (f64, default 0.0).
   Results: 700; 701 cut count; 704 1 at status 3; 900, 901; 902 best
   value + 301; 906 the same at status 3, else -1.3407807929943e154; 1102
   the crossing links of all cuts (handles). */
enum {
    ZT_MINCUT_OPT_THRESHOLD =
        380, /* f64, default the largest double: a phase cut is kept at or below */
    ZT_MINCUT_RES_TAILS = 1100,       /* i32 array: tail of each crossing link, cut after cut */
    ZT_MINCUT_RES_HEADS = 1101,       /* i32 array: head of each crossing link, cut after cut */
    ZT_MINCUT_RES_LINK_COUNTS = 1280, /* i32 array: crossing links of each cut */
    ZT_MINCUT_RES_SIDES = 1281,       /* i32 array: side (0, 1) of each node, cut after cut */
    ZT_MINCUT_RES_WEIGHTS = 1404,     /* f64 array: weight of each crossing link, cut after cut */
    ZT_MINCUT_RES_VALUES = 1500       /* f64 array: value of each cut */
};
enum {
    ZT_MINCUT_STATUS_SOLVED = 3,      /* cuts found */
    ZT_MINCUT_STATUS_NO_CUT = 1,      /* no phase cut at or below the threshold */
    ZT_MINCUT_STATUS_INTERRUPTED = 7, /* stopped by the interrupt check */
    ZT_MINCUT_STATUS_FAILED = -2,     /* a negative weight, or the run failed */
    ZT_MINCUT_STATUS_DIRECTED = -3,   /* the graph is directed */
    ZT_MINCUT_STATUS_TOO_LARGE = -8,  /* a link weight above 1.3407807929943e154, or not a number */
    ZT_MINCUT_STATUS_MISSING = -9     /* a link weight missing */
};

/* ---- kind 11, shortest paths -------------------------------------------
   Options: 100 (i32, default 1, stored only), 102 (i32, default -1234,
   stored only), 301 (f64, default 0.0).
   Results: 700; 704 1 at status 0; 900, 901; 902 and 906 the sink's
   distance + 301 at status 0 with source and sink set; otherwise 906
   answers -1.7976931348623155e304 when the status is not 0, and both
   answer 1.7976931348623155e304 in every other case. */
enum {
    ZT_SP_OPT_USE_WEIGHTS = 200, /* i32, default 1: 0 lengths are hop counts, else link weights */
    ZT_SP_OPT_SECOND_LENGTHS =
        202,                  /* i32, default 0: non-zero, a new result sums second weights too */
    ZT_SP_OPT_SOURCE = 203,   /* i32, default -1234 (not set): the source node */
    ZT_SP_OPT_SINK = 204,     /* i32, default -1234 (none): a node the search may stop at */
    ZT_SP_OPT_INFINITY = 450, /* f64, read only: 1.7976931348623155e304, an unreached distance */
    ZT_SP_RES_PREDECESSORS = 1300, /* i32 array: predecessor of each node, itself if none */
    ZT_SP_RES_SINKLESS_DISTANCES =
        1401, /* f64 array: the distances, after a solve without a sink; count 0 */
    ZT_SP_RES_DISTANCES = 1520,     /* f64 array: distance of each node */
    ZT_SP_RES_SECOND_LENGTHS = 1521 /* f64 array: second-weight sum along each path (option 202) */
};
enum {
    ZT_SP_STATUS_SOLVED = 0,          /* the search ran to its end or stopped at the sink */
    ZT_SP_STATUS_FAILED = -2,         /* no source, a refusal other than below, or out of memory */
    ZT_SP_STATUS_TOO_LARGE = -8,      /* a link weight above 1.3407807929943e154 */
    ZT_SP_STATUS_MISSING = -9,        /* a link weight missing */
    ZT_SP_STATUS_NEGATIVE_CYCLE = -30 /* a negative cycle */
};

/* ---- kind 12, core decomposition ---------------------------------------
   Options: 100 (i32, default 0), 103 (i32, default 0), 300 (f64, default
   the largest double).
   Results: 700; 701 largest core by out-degree; 702 largest core by
   in-degree; 900, 901. */
enum {
    ZT_CORES_OPT_MODE =
        240, /* i32, default 2: 1 in-degree, 2 out-degree (undirected: only 2), 3 both */
    ZT_CORES_RES_OUT = 1104, /* i32 array: core number of each node by out-degree (by degree) */
    ZT_CORES_RES_IN = 1105   /* i32 array: core number of each node by in-degree */
};
enum {
    ZT_CORES_STATUS_DONE = 0,
    ZT_CORES_STATUS_TIME_LIMIT = 5,  /* time limit reached */
    ZT_CORES_STATUS_INTERRUPTED = 7, /* stopped by the interrupt check */
    ZT_CORES_STATUS_REFUSED = -2     /* a mode the graph does not take, or the solve failed */
};

/* ---- kind 13, eigenvector centrality -----------------------------------
   Options: 100 (i32, default 1), 106 (i32, default 1: eigenpairs k).
   Results: 700; 704 the count k; 900, 901.  The arrays answer only at
   status 0. */
enum {
    ZT_CENTRALITY_OPT_WORK_LIMIT =
        104, /* i32, default 10000: most matrix-vector products, 0 the solver's */
    ZT_CENTRALITY_OPT_END =
        260, /* i32 (one byte kept), default 0: 1 the smallest, else the largest */
    ZT_CENTRALITY_RES_EIGENVALUES = 1540,  /* f64 array: k eigenvalues */
    ZT_CENTRALITY_RES_EIGENVECTORS = 1541, /* f64 array: n*k entries, vector j from j*n */
    ZT_CENTRALITY_RES_RESIDUALS = 1542     /* f64 array: residual of each eigenpair */
};
enum {
    ZT_CENTRALITY_STATUS_DONE = 0,           /* all k eigenpairs converged */
    ZT_CENTRALITY_STATUS_FAILED = -2,        /* k above the order, or the eigen solver failed */
    ZT_CENTRALITY_STATUS_DIRECTED = -3,      /* the graph is directed */
    ZT_CENTRALITY_STATUS_NOT_SQUARE = -5,    /* the matrix is not square */
    ZT_CENTRALITY_STATUS_NOT_SYMMETRIC = -6, /* the matrix is not symmetric */
    ZT_CENTRALITY_STATUS_TOO_LARGE = -8,     /* a weight or value above 1e20 in magnitude */
    ZT_CENTRALITY_STATUS_MISSING = -9,       /* a weight or value missing */
    ZT_CENTRALITY_STATUS_WORK_LIMIT = 23     /* the work limit came first; the arrays refuse */
};

#endif /* ZT_IDS_H */
