/*
 * ztmipsv: the host's mixed-integer solver module, as the ztarbo module
 * sees it.
 *
 * ZtToolkit.LoadModule(u"ztmipsv", 7) hands out a ZtModule (zt_host.h);
 * ZtModule.CreateInstance(module, &status, name, 1, 3, 0, 0) makes a solver
 * instance and answers it as a ZtMilp*.  The instance's first word points at
 * its table of operations (ZtMilpOps), its second word at the model table
 * (ZtMilpModel).  A callback context (ZtMilpCallbackCtx) starts with a
 * pointer to the same model table, so the context queries are reached the
 * same way:
 *
 *     milp->ops->Solve(milp);
 *     milp->model->LoadProblem(milp, ...);
 *     ctx->model->GetLpSolution(ctx, &x);
 *
 * Every operation takes the instance (or, for the context queries, the
 * context) first and answers a 32-bit status, ZT_MILP_OK (0) on success.
 * The solver minimises (or maximises) c'x + constant subject to rows
 * L: a'x <= rhs, G: a'x >= rhs, E: a'x = rhs, R: rhs <= a'x <= rhs + range
 * (rhs + range <= a'x <= rhs for a negative range), column bounds and
 * integrality of the 'I' and 'B' columns.  Callbacks run on the thread that
 * called Solve, one at a time.
 */
#ifndef ZT_MILP_H
#define ZT_MILP_H

#include <stddef.h>
#include <stdint.h>

#include "zt_host.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZtMilp ZtMilp;
typedef struct ZtMilpOps ZtMilpOps;
typedef struct ZtMilpModel ZtMilpModel;
typedef struct ZtMilpCallbackCtx ZtMilpCallbackCtx;

/* ---- statuses answered by the operations ---- */
#define ZT_MILP_OK 0u
#define ZT_MILP_NO_MEMORY 1u      /* memory ran out (Solve: see ZT_MILP_STOPPED) */
#define ZT_MILP_STOPPED 1u        /* Solve: ended early (abort function, out of memory) */
#define ZT_MILP_INVALID 2u        /* null or foreign object, bad argument, bad count */
#define ZT_MILP_UNKNOWN_KEY 3u    /* option or attribute key not known under this operation */
#define ZT_MILP_NOT_AVAILABLE 4u  /* no problem loaded, no solution, or not allowed now */
#define ZT_MILP_FAILED 5u         /* the solver itself failed (or an injected fault) */
#define ZT_MILP_CALLBACK_FAILED 6u /* Solve: a callback answered a failure other than 1 */
#define ZT_MILP_LIMIT 13u         /* Solve: a limit or the interrupt check ended the search */

/* ---- CreateInstance arguments ---- */
#define ZT_MILP_INTERFACE_VERSION 1 /* first: must be 1 */
#define ZT_MILP_KIND_MIXED_INTEGER 3 /* second: the only kind served; third, fourth: 0 */

/* ---- LoadProblem bytes ---- */
#define ZT_MILP_COL_CONTINUOUS 'C'
#define ZT_MILP_COL_INTEGER 'I'
#define ZT_MILP_COL_BINARY 'B' /* integer, bounds clipped to [0, 1] */
#define ZT_MILP_ROW_LESS 'L'
#define ZT_MILP_ROW_GREATER 'G'
#define ZT_MILP_ROW_EQUAL 'E'
#define ZT_MILP_ROW_RANGE 'R'
#define ZT_MILP_MINIMIZE 1  /* objective sense argument */
#define ZT_MILP_MAXIMIZE -1
/* A bound of magnitude ZT_MILP_INFINITY or more (or an infinity) is no bound. */
#define ZT_MILP_INFINITY 1e20

/* ---- integer options (SetIntOption); for on/off options any nonzero value is on ---- */
#define ZT_MILP_INT_PRESOLVE 100       /* 1: presolve; used only without callbacks and MIP start; default 0 */
#define ZT_MILP_INT_TIME_MEASURE 130   /* time limit in 0: CPU seconds (default), else real seconds */
#define ZT_MILP_INT_LOG_LEVEL 140      /* solver messages to the journal: 0 none (default), 1 errors,
                                          2 progress, 3 everything */
#define ZT_MILP_INT_BRANCHING 150      /* 0 first fractional, 1 last fractional, 2 most fractional,
                                          3 Driebeck-Tomlin, 4 hybrid pseudo-cost (default) */
#define ZT_MILP_INT_SCALING 190        /* 0 no scaling of the model, 1 automatic (default) */
#define ZT_MILP_INT_INTERRUPT_EVERY 250 /* call the interrupt check at every k-th callback point
                                           (each point of the search where the callbacks may run,
                                           and under rule 4 each trial solve of a branching);
                                           0 never; default 1 */
#define ZT_MILP_INT_CUT_POOL 3031      /* 0 (default): rows added by AddCut are kept in a pool and
                                          re-applied in every subtree that violates them;
                                          1: a row lives only in the subtree where it was added */
#define ZT_MILP_INT_BACKTRACKING 3150  /* node selection: 0 depth first, 1 breadth first,
                                          2 best local bound (default), 3 best projection */
#define ZT_MILP_INT_HEURISTICS 3170    /* built-in rounding heuristic: 0 off, 1 on (default);
                                          always off while a feasibility callback is set */
#define ZT_MILP_INT_NODE_LIMIT 3190    /* stop after this many nodes; negative = none (default) */
#define ZT_MILP_INT_SOLUTION_LIMIT 3200 /* stop once this many improving solutions were found;
                                           negative = none (default) */
#define ZT_MILP_INT_PREPROCESSING 3220 /* bound tightening: 0 none, 1 root only, 2 every node (default) */
#define ZT_MILP_INT_MIR_CUTS 3250      /* built-in mixed-integer rounding cuts: 0 off (default), 1 on */
#define ZT_MILP_INT_COVER_CUTS 3270    /* built-in mixed cover cuts: 0 off (default), 1 on */
#define ZT_MILP_INT_CLIQUE_CUTS 3280   /* built-in clique cuts: 0 off (default), 1 on */
#define ZT_MILP_INT_FEASIBILITY_PUMP 3300 /* built-in feasibility pump: 0 off (default), 1 on;
                                             off while a feasibility callback is set */
#define ZT_MILP_INT_PROXIMITY_SEARCH 3301 /* built-in proximity search: 0 off (default), 1 on;
                                             off while a feasibility callback is set */
#define ZT_MILP_INT_SEED 3320          /* seed of GetSeed's sequence; default 1 */
#define ZT_MILP_INT_GOMORY_CUTS 3330   /* built-in Gomory mixed-integer cuts: 0 off (default), 1 on */

/* ---- double options (SetDoubleOption, GetDoubleOption) ---- */
#define ZT_MILP_DBL_TIME_LIMIT 120     /* seconds (measure: option 130); DBL_MAX or more = none (default) */
#define ZT_MILP_DBL_ABS_GAP 3020       /* stop when incumbent - bound <= this; default 1e-6 */
#define ZT_MILP_DBL_OBJ_TOLERANCE 3125 /* relative tolerance when comparing objective values; default 1e-7 */
#define ZT_MILP_DBL_INT_TOLERANCE 3180 /* integrality tolerance; default 1e-5 */
#define ZT_MILP_DBL_REL_GAP 3260       /* stop when |incumbent - bound| / (|incumbent| + 1e-10) <= this;
                                          default 1e-4 */
#define ZT_MILP_DBL_PROXIMITY_TIME 3290 /* seconds of one proximity search; default 60 */

/* ---- double attribute set before a solve (SetDoubleAttribute) ---- */
#define ZT_MILP_ATTR_OBJ_CONSTANT 120  /* constant added to the objective; default 0; also readable */

/* ---- integer attributes (GetIntAttribute) ---- */
#define ZT_MILP_ATTR_STATUS 130        /* ZT_MILP_STATUS_* of the last solve; 0 before any */
#define ZT_MILP_ATTR_CUT_COUNT 140     /* rows AddCut added during the last solve */
#define ZT_MILP_ATTR_SOLUTION_COUNT 260 /* improving solutions found (incumbents accepted) */
#define ZT_MILP_ATTR_NODE_COUNT 1355   /* nodes processed (taken up for solving) */
#define ZT_MILP_ATTR_ROW_COUNT 1356    /* rows of the model, AddCut rows from outside a solve included */
#define ZT_MILP_ATTR_COLUMN_COUNT 1357 /* columns of the loaded model */

/* ---- double attributes (GetDoubleAttribute) ---- */
/* 120: the objective constant (above) */
#define ZT_MILP_ATTR_OBJECTIVE 150     /* objective of the best solution, constant included */
#define ZT_MILP_ATTR_ROOT_LP 160       /* first relaxation of the root, before any cut; constant included */
#define ZT_MILP_ATTR_SECONDS 180       /* seconds of the last solve, in the measure of option 130 */
#define ZT_MILP_ATTR_ROOT_BOUND 1380   /* root relaxation after its cut rounds; constant included */
#define ZT_MILP_ATTR_SOLUTION_SECONDS 1383 /* seconds into the solve when the best solution was found */
#define ZT_MILP_ATTR_BEST_BOUND 1385   /* best proven bound, constant included (-DBL_MAX when none) */
#define ZT_MILP_ATTR_ABS_GAP 1387      /* |objective - best bound| (DBL_MAX without a solution) */
#define ZT_MILP_ATTR_REL_GAP 1389      /* abs gap / (|objective| + 1e-10) (DBL_MAX without a solution) */

/* ---- double array (GetDoubleArray) ---- */
#define ZT_MILP_ARRAY_SOLUTION 200     /* the best solution's column values */

/* ---- values of ZT_MILP_ATTR_STATUS ---- */
#define ZT_MILP_STATUS_NONE 0               /* no solve yet */
#define ZT_MILP_STATUS_OPTIMAL 10           /* proved optimal within the gap tolerances */
#define ZT_MILP_STATUS_INFEASIBLE 14        /* no solution exists */
#define ZT_MILP_STATUS_UNBOUNDED 16         /* a solution exists and the objective is unbounded */
#define ZT_MILP_STATUS_INF_OR_UNBOUNDED 18  /* relaxation unbounded, no solution known */
#define ZT_MILP_STATUS_SOLUTION_LIMIT 50    /* option 3200 reached */
#define ZT_MILP_STATUS_ABORTED 51           /* the abort function asked to stop (Solve answers 1) */
#define ZT_MILP_STATUS_NO_MEMORY 53         /* memory ran out (Solve answers 1) */
#define ZT_MILP_STATUS_CALLBACK_FAILED 54   /* a callback failed (Solve answers 6) */
#define ZT_MILP_STATUS_NODE_LIMIT 56        /* option 3190 reached, with a solution */
#define ZT_MILP_STATUS_NODE_LIMIT_NO_SOL 57 /* ... without one */
#define ZT_MILP_STATUS_TIME_LIMIT 58        /* option 120 reached, with a solution */
#define ZT_MILP_STATUS_TIME_LIMIT_NO_SOL 59
#define ZT_MILP_STATUS_NUMERIC 61           /* the solver gave up (numerical trouble), with a solution */
#define ZT_MILP_STATUS_NUMERIC_NO_SOL 62
#define ZT_MILP_STATUS_INTERRUPTED 65       /* the interrupt check answered nonzero, with a solution */
#define ZT_MILP_STATUS_INTERRUPTED_NO_SOL 66

/* ---- pointer and function options ---- */
#define ZT_MILP_PTR_INTERRUPT_ARG 240  /* SetPointerOption: argument of the interrupt check */
#define ZT_MILP_FN_INTERRUPT 250       /* SetFunctionOption: the interrupt check, called only
                                          when both it and its argument are set */

/* ---- AddCut ---- */
/* row status written by AddCut (the call itself answers 0 whenever it wrote one) */
#define ZT_MILP_CUT_ADDED 0
#define ZT_MILP_CUT_NOT_VIOLATED 1     /* inside a solve: the current relaxation satisfies the row,
                                          so it was left out */
#define ZT_MILP_CUT_NO_MEMORY -1086
#define ZT_MILP_CUT_BAD_ROW -1039      /* bad sense, count, column index or value */
#define ZT_MILP_CUT_NOT_NOW -1041      /* inside a solve but outside the cut or feasibility callback */
/* flags argument */
#define ZT_MILP_CUT_FORCE 1            /* add the row even when the relaxation satisfies it */

/* ---- callbacks ---- */
/* Asked about every integral candidate (relaxation solutions within the
 * integrality tolerance, heuristic solutions, the MIP start) before it may
 * become the incumbent.  objective includes the constant; x has a value per
 * column; *feasible is preset to 1; write 0 to reject.  A rejected relaxation
 * solution is handed to the cut callback at once; when that adds no row the
 * solver cuts the point off itself.  Answer 0, 1 (no memory) or another
 * nonzero failure. */
typedef int32_t (*ZtMilpFeasibilityCallback)(ZtMilpCallbackCtx *ctx, void *user, double objective,
                                             const double *x, int32_t *feasible);
/* Called with each fractional relaxation solution of each node
 * (GetLpSolution), rounds repeating while it adds violated rows; also for
 * each rejected candidate, and for every integral one when no feasibility
 * callback is set (a violated row then keeps it from the incumbent).  Adds
 * rows with AddCut on the instance. */
typedef int32_t (*ZtMilpCutCallback)(ZtMilpCallbackCtx *ctx, void *user);
/* Called once per node after its cut rounds (fractional relaxation).
 * *found is preset to 0, *callAgain to 1.  To hand a solution back: write its
 * column values into x (one per column), its objective without the constant
 * into *objective (a hint: the solver recomputes it) and set *found to 1; it
 * is checked against bounds, rows and the feasibility callback first.  Set
 * *callAgain to 0 to be left out for the rest of the solve. */
typedef int32_t (*ZtMilpHeuristicCallback)(ZtMilpCallbackCtx *ctx, void *user, int32_t *found,
                                           double *objective, double *x, int32_t *callAgain);
/* Registered from inside a callback by SetAbortCallback: polled at every
 * callback point from the return of that callback on; nonzero stops the solve. */
typedef int32_t (*ZtMilpAbortFunction)(void);

/* ---- the instance ---- */
struct ZtMilpOps {
    /* frees the instance and everything it holds; answers 0 */
    uint32_t (*Destroy)(ZtMilp *milp);
    uint32_t (*SetIntOption)(ZtMilp *milp, int32_t key, int64_t value);
    uint32_t (*SetDoubleOption)(ZtMilp *milp, int32_t key, double value);
    uint32_t (*GetDoubleOption)(ZtMilp *milp, int32_t key, double *value);
    uint32_t (*SetDoubleAttribute)(ZtMilp *milp, int32_t key, double value);
    uint32_t (*SetPointerOption)(ZtMilp *milp, int32_t key, void *value);
    uint32_t (*SetFunctionOption)(ZtMilp *milp, int32_t key, ZtInterruptCheck function);
    /* 0 done (status 10, 14, 16, 18), 13 a limit or the interrupt ended it
     * (50, 56..59, 61, 62, 65, 66), 1 stopped early (51, 53), else failure
     * (4 no problem loaded, or a solve already running on this thread;
     * 5 solver failure; 6 a callback failed).  The results stay readable
     * until the next Solve or LoadProblem. */
    uint32_t (*Solve)(ZtMilp *milp);
    uint32_t (*GetIntAttribute)(ZtMilp *milp, int32_t key, int32_t *value);
    uint32_t (*GetDoubleAttribute)(ZtMilp *milp, int32_t key, double *value);
    /* copies count values from index first on; answers 4 without a solution
     * and 2 when first + count exceeds the column count */
    uint32_t (*GetDoubleArray)(ZtMilp *milp, int32_t key, int64_t count, double *buffer,
                               int64_t first);
};

struct ZtMilpModel {
    /* on the instance: the journal that receives the solver's messages (null: none) */
    uint32_t (*SetJournal)(ZtMilp *milp, ZtJournal *journal);
    /* Replaces the model (and drops a MIP start and every cut).  Column j has
     * counts[j] entries from starts[j] on in rowIndices / values.  types:
     * 'C', 'I', 'B'; senses 'L', 'G', 'E', 'R'; ranges: one per row, read for
     * 'R' rows only (null allowed).  columnNames, rowNames: null or 8-bit
     * names (accepted, not used); rowReserve: rows the caller expects to add
     * (a capacity hint); flags: 0.  Null objective = zeros, null types = all
     * 'C', null lower = 0, null upper = none, null counts = starts[j+1] -
     * starts[j].  Duplicate (row, column) entries are summed, zeros dropped.
     * Answers 0, 1 no memory (the old model stays), 2 bad data (index out of
     * range, unknown byte, NaN, bad count). */
    uint32_t (*LoadProblem)(ZtMilp *milp, int64_t columns, int64_t rows, int64_t nonzeros,
                            int64_t sense, const double *objective, const uint8_t *types,
                            const double *lower, const double *upper, const uint8_t *senses,
                            const double *rhs, const double *ranges, const int32_t *starts,
                            const int32_t *counts, const int32_t *rowIndices,
                            const double *values, const char *const *columnNames,
                            const char *const *rowNames, int64_t rowReserve, int64_t flags);
    /* a start solution (copied), offered at the first callback point of the
     * next solve once it passes bounds, rows and the feasibility callback */
    uint32_t (*SetMipStart)(ZtMilp *milp, int64_t columns, const double *values);
    uint32_t (*SetFeasibilityCallback)(ZtMilp *milp, ZtMilpFeasibilityCallback callback, void *user);
    uint32_t (*SetCutCallback)(ZtMilp *milp, ZtMilpCutCallback callback, void *user);
    uint32_t (*SetHeuristicCallback)(ZtMilp *milp, ZtMilpHeuristicCallback callback, void *user);

    /* on a callback's context (valid only during the callback) */
    uint32_t (*GetRowCount)(ZtMilpCallbackCtx *ctx, int32_t *rows);    /* rows now, cuts included */
    uint32_t (*GetColumnCount)(ZtMilpCallbackCtx *ctx, int32_t *columns);
    uint32_t (*GetNonzeroCount)(ZtMilpCallbackCtx *ctx, int32_t *nonzeros);
    /* the pointers stay valid until the callback returns */
    uint32_t (*GetObjective)(ZtMilpCallbackCtx *ctx, const double **coefficients);
    uint32_t (*GetLpSolution)(ZtMilpCallbackCtx *ctx, const double **x);   /* current node */
    uint32_t (*GetIncumbent)(ZtMilpCallbackCtx *ctx, const double **x);    /* null: none */
    uint32_t (*GetColumnLower)(ZtMilpCallbackCtx *ctx, const double **lower); /* current node; */
    uint32_t (*GetColumnUpper)(ZtMilpCallbackCtx *ctx, const double **upper); /* +-inf: no bound */
    uint32_t (*HasIncumbent)(ZtMilpCallbackCtx *ctx, int32_t *has);
    /* constant included; +DBL_MAX (-DBL_MAX when maximising) without one */
    uint32_t (*GetIncumbentValue)(ZtMilpCallbackCtx *ctx, double *value);
    /* nodes solved before the current one (0 at the root) */
    uint32_t (*GetProgressCount)(ZtMilpCallbackCtx *ctx, int32_t *count);
    /* *mode must be 0 (read during the call only); see ZtMilpAbortFunction */
    uint32_t (*SetAbortCallback)(ZtMilpCallbackCtx *ctx, const int32_t *mode,
                                 ZtMilpAbortFunction function);

    /* on the instance */
    /* a pseudo-random value in 1 .. 2^31-2, a new one per call, reproducible
     * from option 3320 and the number of calls since the solve began */
    uint32_t (*GetSeed)(ZtMilp *milp, int32_t *seed);
    /* Adds the row sum values[k] x[columns[k]] (sense) rhs.  Inside a solve
     * only from the cut or feasibility callback; outside a solve it becomes a
     * row of the model.  flags: 0 or ZT_MILP_CUT_FORCE; reserved: null.
     * The call answers 0 once *cutStatus is written, 2 for a foreign
     * instance or a null cutStatus. */
    uint32_t (*AddCut)(ZtMilp *milp, uint8_t sense, double rhs, int64_t count,
                       const int32_t *columns, const double *values, int32_t flags,
                       const void *reserved, int32_t *cutStatus);
};

/* The public head of an instance; the rest is the solver's. */
struct ZtMilp {
    const ZtMilpOps *ops;
    const ZtMilpModel *model;
};

/* The public head of a callback context; the rest is the solver's. */
struct ZtMilpCallbackCtx {
    const ZtMilpModel *model;
};

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZtMilpOps) == 11 * sizeof(void *), "instance operations are eleven slots");
static_assert(sizeof(ZtMilpModel) == 20 * sizeof(void *), "model operations are twenty slots");
static_assert(offsetof(ZtMilpOps, Solve) == 7 * sizeof(void *) &&
                  offsetof(ZtMilpOps, GetDoubleArray) == 10 * sizeof(void *),
              "instance operation order");
static_assert(offsetof(ZtMilpModel, GetRowCount) == 6 * sizeof(void *) &&
                  offsetof(ZtMilpModel, SetAbortCallback) == 17 * sizeof(void *) &&
                  offsetof(ZtMilpModel, AddCut) == 19 * sizeof(void *),
              "model operation order");
static_assert(offsetof(ZtMilp, model) == sizeof(void *), "instance head: operations, then model");
static_assert(sizeof(ZtMilpCallbackCtx) == sizeof(void *), "context head: the model table");
#endif

#endif /* ZT_MILP_H */
