/*
 * ztarbo: the host-facing face of the module.
 *
 * The host loads libztarbo.so, calls ztextver (or ztextent) to hand over its
 * toolkit, asks the factory ztarbo for an Extension and from then on calls
 * the 45 entry slots held in it.  Everything here is plain C with fixed word
 * positions; the layouts are pinned by static_assert when compiled as C++.
 */
#ifndef ZTARBO_H
#define ZTARBO_H

#include "zt_host.h"
#include "zt_ids.h"
#include "zt_status.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZTARBO_EXPORT __attribute__((visibility("default")))
#else
#define ZTARBO_EXPORT
#endif

/* ---- algorithm kinds ------------------------------------------------ */
typedef int32_t AlgorithmKind;
enum {
    ZT_KIND_ASSIGNMENT = 1,
    ZT_KIND_MST = 2,
    ZT_KIND_TSP = 3,
    ZT_KIND_MCF = 4,
    ZT_KIND_CONCOMP = 5,
    ZT_KIND_BICONCOMP = 6,
    ZT_KIND_CYCLES = 7,
    ZT_KIND_CLIQUES = 8,
    ZT_KIND_CLOSURE = 9,
    ZT_KIND_MINCUT = 10,
    ZT_KIND_SHORTPATH = 11,
    ZT_KIND_CORES = 12,
    ZT_KIND_CENTRALITY = 13,
    ZT_KIND_FIRST = 1,
    ZT_KIND_LAST = 13
};

/* ---- environment ---------------------------------------------------- */
#define ZT_DASH_LINE_UNITS 1024

/* One per extension (the template) and one per instance.  The first field of
 * every option, result and container object points to one. */
typedef struct Environment {
    ZtPool *pool;          /* every allocation of this environment; null in the template */
    ZtJournal *journal;    /* null: silent */
    ZtTimer *timer;        /* the zttick handle, shared with the extension */
    int32_t lineWidth;     /* 0 or less: no dash line */
    char16_t dashLine[ZT_DASH_LINE_UNITS];
    ZtInterruptCheck interruptFn; /* option 600 */
    void *interruptArg;           /* option 500 */
    uint8_t reserved[32];
} Environment;

/* ---- extension and instance ------------------------------------------ */
typedef struct Extension Extension;
typedef struct Instance Instance;

typedef struct ModulePrivate {
    ZtPool *pool;          /* the instance pool; null in an extension */
    Environment *env;
    ZtJournal *logHandler; /* JnlLogHandler attached through slot 44 (instances only) */
} ModulePrivate;

struct Instance {
    Extension *extension;
    AlgorithmKind kind;
    int32_t reserved;
    void *result;          /* null until a solve made one */
    void *options;
    ModulePrivate *priv;
};

/* Inputs some entry slots take; declared with the graph layout. */
typedef struct Graph Graph;
typedef struct GraphLink GraphLink;
typedef struct NetArrays NetArrays;

typedef uint32_t (*ZtVersionFn)(Extension *ext, uint64_t *a, uint64_t *b, uint64_t *c);
typedef uint32_t (*ZtExtensionDestroyFn)(Extension *ext);

/* Entry slots 0 to 44, in order. */
typedef uint32_t (*Slot_ExtSetJournal)(Extension *, ZtJournal *);
typedef uint32_t (*Slot_ExtSetLineWidth)(Extension *, int32_t);
typedef uint32_t (*Slot_ExtSetInterruptCheck)(Extension *, void *argument, ZtInterruptCheck);
typedef Instance *(*Slot_InstanceCreate)(Extension *, int32_t kind, uint32_t *status);
typedef uint32_t (*Slot_InstanceDestroy)(Instance *);
typedef uint32_t (*Slot_SetJournal)(Instance *, ZtJournal *);
typedef uint32_t (*Slot_SetLineWidth)(Instance *, int32_t);
typedef uint32_t (*Slot_SetInterruptCheck)(Instance *, void *argument, ZtInterruptCheck);
typedef uint32_t (*Slot_GetMemoryUsage)(Instance *, uint64_t *inUse, uint64_t *second);
typedef uint32_t (*Slot_ResetOptions)(Instance *);
typedef uint32_t (*Slot_GetIntOption)(Instance *, uint32_t id, uint32_t *value);
typedef uint32_t (*Slot_GetDoubleOption)(Instance *, uint32_t id, double *value);
typedef uint32_t (*Slot_SetIntOption)(Instance *, uint32_t id, uint32_t value);
typedef uint32_t (*Slot_SetDoubleOption)(Instance *, uint32_t id, double value);
typedef uint32_t (*Slot_SetCallbackData)(Instance *, uint32_t id, void *pointer);
typedef uint32_t (*Slot_SetCallbackFunction)(Instance *, uint32_t id, void (*function)(void));
typedef uint32_t (*Slot_GetSolverIntOption)(Instance *, uint32_t key, uint32_t *value);
typedef uint32_t (*Slot_GetSolverDoubleOption)(Instance *, uint32_t key, double *value);
typedef uint32_t (*Slot_SetSolverIntOption)(Instance *, uint32_t key, uint32_t value);
typedef uint32_t (*Slot_SetSolverDoubleOption)(Instance *, uint32_t key, double value);
typedef uint32_t (*Slot_Solve)(Instance *, Graph *);
typedef uint32_t (*Slot_SolveNetwork)(Instance *, NetArrays *);
/* Slot 22, linear assignment (kind 1): matrix[r][c] is the cost of row r
 * taking column c; a missing value (zt_missing.h) there is an absent pair.
 * A null matrix, or no rows or no columns, answers 0x803fc003 and writes no
 * message. */
typedef uint32_t (*Slot_SolveAssignmentMatrix)(Instance *, int32_t rows, int32_t columns,
                                               const double *const *matrix);
/* Slot 23, eigenpairs of a sparse symmetric matrix (kind 13), both triangles
 * stored in compressed rows: rowStarts holds rows + 1 entries (the last one
 * ends the last row; it is read too), rowLengths holds rows entries, and row
 * i is entries rowStarts[i] to rowStarts[i + 1] - 1 of columnIndices and
 * values, so rowStarts[i] + rowLengths[i] must equal rowStarts[i + 1] (else
 * status -6, message 0x82fff28c).  The nonzero count is not read. */
typedef uint32_t (*Slot_SolveEigenMatrix)(Instance *, uint32_t rows, uint32_t columns,
                                          uint32_t nonzeros, const int32_t *rowStarts,
                                          const int32_t *rowLengths, const int32_t *columnIndices,
                                          const double *values);
typedef uint32_t (*Slot_GetIntResult)(Instance *, uint32_t id, int32_t *value);
typedef uint32_t (*Slot_GetDoubleResult)(Instance *, uint32_t id, double *value);
typedef uint32_t (*Slot_GetLinkHandles)(Instance *, uint32_t id, uint64_t capacity,
                                        GraphLink **buffer);
typedef uint32_t (*Slot_GetResultCount)(Instance *, uint32_t id, uint64_t *count);
typedef uint32_t (*Slot_GetIntArray)(Instance *, uint32_t id, uint64_t capacity, int32_t *buffer);
typedef uint32_t (*Slot_GetDoubleArray)(Instance *, uint32_t id, uint64_t capacity,
                                        double *buffer);
typedef void *(*Slot_GetResultHandle)(Instance *, uint32_t id, uint32_t *status);
typedef void *(*Slot_Reserved)(void *, void *, uint32_t *status);
/* Slot 34, shortest paths (kind 11) only: the path from source to target
 * through the caller's copy of the predecessors (result 1300), source first,
 * into a path buffer of n entries (n the node count of the graph last
 * solved), and its number of nodes into length.  A target equal to the
 * source, or one the solve did not reach, answers 0 with length 0; a source
 * or target outside 0 to n - 1, or predecessors whose walk from the target
 * never reaches the source, answer 0x803fc003 with length 0. */
typedef uint32_t (*Slot_TracePath)(Instance *, int32_t source, int32_t target,
                                   const int32_t *predecessors, int32_t *path, uint32_t *length);
/* The linear program by columns: counts, then column and row data, then the matrix. */
#define ZT_LP_ARGS_DECL                                                                        \
    int32_t nOrigCols, int32_t nOrigRows, int32_t nOrigNonzeros, const double *cost,          \
        const double *colLB, const double *colUB, const double *rhs, const double *range,     \
        const uint8_t *rowSense, const double *matVal, const int32_t *matInd,                 \
        const int32_t *matCnt, const int32_t *matBeg
#define ZT_LP_NET_ARGS_DECL                                                                    \
    int32_t nNetRows, const int32_t *netRows, int32_t nNetCols, const int32_t *netCols,       \
        const int32_t *reflect, const double *scale
typedef uint32_t (*Slot_SolveMcfFromLp)(Instance *, ZT_LP_ARGS_DECL);
typedef uint32_t (*Slot_BuildMcfFromLp)(Instance *, ZT_LP_ARGS_DECL);
/* Slot 37 takes the network part from the caller: network rows, columns, and
   per network row a reflect flag and a scale.  An 'L' row is first turned
   into a 'G' row (its right-hand side and entries change sign), and its
   reflect flag then applies to the row so turned: pass for an 'L' row the
   flag that the row multiplied by -1 needs, the opposite of the one the
   row as written would need.  A network column whose entries in the
   network rows are not that row's +1 and -1 (a split entry, a value that
   is not a number, a row stored twice) yields no link: result 781 counts
   the links. */
typedef uint32_t (*Slot_BuildMcfFromLpNet)(Instance *, ZT_LP_ARGS_DECL, ZT_LP_NET_ARGS_DECL);
typedef uint32_t (*Slot_LoadMcfData)(Instance *, int32_t what, uint32_t count,
                                     const int32_t *columns, const double *values);
/* Slot 39 solves the kept flow again from the start: the set-up runs again
   on the values loaded by slot 38, and the simplex starts from its
   artificial tree (no warm start from the last flow or basis). */
typedef uint32_t (*Slot_ResolveMcf)(Instance *);
typedef uint32_t (*Slot_GetMcfBasis)(Instance *, uint8_t *columnStatuses, uint8_t *rowStatuses);
typedef Instance *(*Slot_InstanceClone)(Extension *, Instance *source, uint32_t *status);
typedef uint32_t (*Slot_SetTspBounds)(Instance *, uint32_t which, int32_t count,
                                      const int32_t *indices, const double *values);
typedef uint32_t (*Slot_GetTspBounds)(Instance *, uint32_t which, uint64_t capacity,
                                      double *buffer);
typedef uint32_t (*Slot_AttachJournalLog)(Instance *, ZtLog *);

/* The entry slots as the host reads them, by position. */
typedef struct ExtensionSlots {
    Slot_ExtSetJournal extSetJournal;                 /* 0 */
    Slot_ExtSetLineWidth extSetLineWidth;             /* 1 */
    Slot_ExtSetInterruptCheck extSetInterruptCheck;   /* 2 */
    Slot_InstanceCreate instanceCreate;               /* 3 */
    Slot_InstanceDestroy instanceDestroy;             /* 4 */
    Slot_SetJournal setJournal;                       /* 5 */
    Slot_SetLineWidth setLineWidth;                   /* 6 */
    Slot_SetInterruptCheck setInterruptCheck;         /* 7 */
    Slot_GetMemoryUsage getMemoryUsage;               /* 8 */
    Slot_ResetOptions resetOptions;                   /* 9 */
    Slot_GetIntOption getIntOption;                   /* 10 */
    Slot_GetDoubleOption getDoubleOption;             /* 11 */
    Slot_SetIntOption setIntOption;                   /* 12 */
    Slot_SetDoubleOption setDoubleOption;             /* 13 */
    Slot_SetCallbackData setCallbackData;             /* 14 */
    Slot_SetCallbackFunction setCallbackFunction;     /* 15 */
    Slot_GetSolverIntOption getSolverIntOption;       /* 16 */
    Slot_GetSolverDoubleOption getSolverDoubleOption; /* 17 */
    Slot_SetSolverIntOption setSolverIntOption;       /* 18 */
    Slot_SetSolverDoubleOption setSolverDoubleOption; /* 19 */
    Slot_Solve solve;                                 /* 20 */
    Slot_SolveNetwork solveNetwork;                   /* 21 */
    Slot_SolveAssignmentMatrix solveAssignmentMatrix; /* 22 */
    Slot_SolveEigenMatrix solveEigenMatrix;           /* 23 */
    Slot_GetIntResult getIntResult;                   /* 24 */
    Slot_GetDoubleResult getDoubleResult;             /* 25 */
    Slot_GetLinkHandles getLinkHandles;               /* 26 */
    Slot_GetResultCount getResultCount;               /* 27 */
    Slot_GetIntArray getIntArray;                     /* 28 */
    Slot_GetDoubleArray getDoubleArray;               /* 29 */
    Slot_GetResultHandle getResultHandle;             /* 30 */
    Slot_Reserved reserved31;                         /* 31 */
    Slot_Reserved reserved32;                         /* 32 */
    Slot_Reserved reserved33;                         /* 33 */
    Slot_TracePath tracePath;                         /* 34 */
    Slot_SolveMcfFromLp solveMcfFromLp;               /* 35 */
    Slot_BuildMcfFromLp buildMcfFromLp;               /* 36 */
    Slot_BuildMcfFromLpNet buildMcfFromLpNet;         /* 37 */
    Slot_LoadMcfData loadMcfData;                     /* 38 */
    Slot_ResolveMcf resolveMcf;                       /* 39 */
    Slot_GetMcfBasis getMcfBasis;                     /* 40 */
    Slot_InstanceClone instanceClone;                 /* 41 */
    Slot_SetTspBounds setTspBounds;                   /* 42 */
    Slot_GetTspBounds getTspBounds;                   /* 43 */
    Slot_AttachJournalLog attachJournalLog;           /* 44 */
} ExtensionSlots;

#define ZT_EXTENSION_SLOT_COUNT 45

/* The host-facing block of 57 eight-byte words. */
struct Extension {
    uint64_t zero0[3];               /* words 0-2 */
    ZtVersionFn interfaceVersion;    /* word 3: answers 5, 1, 1 */
    ZtVersionFn moduleVersion;       /* word 4: answers 14, 2, 0 */
    uint64_t zero5;                  /* word 5 */
    ZtExtensionDestroyFn destroy;    /* word 6 */
    uint64_t zero7[2];               /* words 7-8 */
    ZtSession *session;              /* word 9 */
    ZtPool *pool;                    /* word 10: "ZTARBO_Extension_pool" */
    ModulePrivate *priv;             /* word 11 */
    ExtensionSlots slots;            /* words 12-56 */
};

/* Build-identification record of ztvercn1: 26 eight-byte words. */
#define ZT_BUILD_RECORD_WORDS 26

/* ---- exports ---------------------------------------------------------- */
ZTARBO_EXPORT uint32_t ztextent(ZtToolkit *toolkit);
ZTARBO_EXPORT uint32_t ztextver(ZtToolkit *toolkit, uint64_t *major, uint64_t *minor);
ZTARBO_EXPORT Extension *ztarbo(ZtToolkit *toolkit, ZtSession *session);
ZTARBO_EXPORT uint32_t ztvercn1(uint64_t record[ZT_BUILD_RECORD_WORDS]);

typedef uint32_t (*ztextent_fn)(ZtToolkit *);
typedef uint32_t (*ztextver_fn)(ZtToolkit *, uint64_t *, uint64_t *);
typedef Extension *(*ztarbo_fn)(ZtToolkit *, ZtSession *);
typedef uint32_t (*ztvercn1_fn)(uint64_t *);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(Environment) == 2128, "Environment is 2128 bytes");
static_assert(offsetof(Environment, lineWidth) == 24 && offsetof(Environment, dashLine) == 28 &&
                  offsetof(Environment, interruptFn) == 2080 &&
                  offsetof(Environment, interruptArg) == 2088,
              "Environment field offsets");
static_assert(sizeof(Instance) == 40, "Instance is 40 bytes");
static_assert(offsetof(Instance, result) == 16 && offsetof(Instance, options) == 24 &&
                  offsetof(Instance, priv) == 32,
              "Instance field offsets");
static_assert(sizeof(ModulePrivate) == 24, "private block is three words");
static_assert(sizeof(ExtensionSlots) == ZT_EXTENSION_SLOT_COUNT * 8, "45 entry slots");
static_assert(sizeof(Extension) == 456, "Extension is 57 words");
static_assert(offsetof(Extension, interfaceVersion) == 3 * 8 &&
                  offsetof(Extension, moduleVersion) == 4 * 8 &&
                  offsetof(Extension, destroy) == 6 * 8 && offsetof(Extension, session) == 9 * 8 &&
                  offsetof(Extension, pool) == 10 * 8 && offsetof(Extension, priv) == 11 * 8 &&
                  offsetof(Extension, slots) == 12 * 8,
              "Extension word positions");
static_assert(offsetof(ExtensionSlots, solve) == 20 * 8 &&
                  offsetof(ExtensionSlots, tracePath) == 34 * 8 &&
                  offsetof(ExtensionSlots, instanceClone) == 41 * 8 &&
                  offsetof(ExtensionSlots, attachJournalLog) == 44 * 8,
              "entry slot positions");
#endif

#endif /* ZTARBO_H */
