// The record of a minimum-cost flow solve.  One type serves three roles: the
// result object of an instance of kind 4, the network that the simplex
// works on, and each weakly connected component of a split network (a
// "SubMCF", held by the whole network's record).
//
// The simplex core works on the flat arrays below (structure of arrays,
// 32-bit node and arc indices).  Arc positions 0 to arcNum - 1 are the real
// arcs, in the mixed order the builder chose (arcId maps input order to
// position); the artificial arcs of the set-up follow.  Nodes 0 to
// nodeNum - 1 are real; node arrays carry one more entry for the root of
// the spanning tree.
//
// The record is held in named parts: the linear program it was built from
// (lp), the arc arrays (arcs), the spanning tree with its potentials (tree)
// and the current pivot (pivot).  The pivot core takes the last three
// whole, so that every field has one name.
//
// Fields are camelCase, except those that keep the textbook network-simplex
// names, written with a leading underscore or as u_in/v_in: the arc arrays
// (_source, _target, _lower, _upper, _cap, _cost, _flow, _state), the
// spanning tree and its potentials (_root, _parent, _pred_arc, _pred_sign,
// _thread, _thread_back, _subtree_size, _subtree_last, _pi) and the pivot's
// entering arc, join node, step and cycle ends (in_arc, _join, _delta, u_in,
// v_in, u_out, v_out) with the block search's place (_next_arc,
// _block_size).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "flow/mcf_options.h"
#include "frame/run_timer.h"
#include "frame/stop_poll.h"
#include "graph/containers.h"
#include "ztarbo.h"

namespace zt {

// Arc states; used as the numbers +1, -1, 0 in pricing products.
inline constexpr int8_t kStateLower = 1;
inline constexpr int8_t kStateUpper = -1;
inline constexpr int8_t kStateTree = 0;

// Infinity of the flow: any magnitude of 1e20 or more is unbounded.
inline constexpr double kMcfInf = 1e20;
// Largest magnitude a given cost, bound or supply may have.
inline constexpr double kMcfValueLimit = 1e15;
// Magnitudes at or below this count as zero.
inline constexpr double kMcfZero = 1e-14;
// v, or 0.0 when its magnitude is at most kMcfZero.
inline double Mcf_ZeroTiny(double v) { return std::fabs(v) <= kMcfZero ? 0.0 : v; }
// a when take, else b, chosen by a mask rather than a branch (for the hot
// loops whose choice follows no pattern).
inline double Mcf_Pick(bool take, double a, double b) {
#if defined(__SSE2__)
    // the mask moved once into the vector registers that hold a and b
    const __m128d keep = _mm_castsi128_pd(
        _mm_cvtsi64_si128(static_cast<long long>(0 - static_cast<uint64_t>(take))));
    return _mm_cvtsd_f64(
        _mm_or_pd(_mm_and_pd(keep, _mm_set_sd(a)), _mm_andnot_pd(keep, _mm_set_sd(b))));
#else
    const uint64_t keep = 0 - static_cast<uint64_t>(take);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & keep) |
                                 (std::bit_cast<uint64_t>(b) & ~keep));
#endif
}

// Whether a status answers an input the build refused (the record then
// holds no network that may be solved).
inline bool Mcf_IsRefusal(int32_t status) {
    return status == ZT_MCF_STATUS_MISSING_COST || status == ZT_MCF_STATUS_TOO_LARGE ||
           status == ZT_MCF_STATUS_INFINITE_BOUND || status == ZT_MCF_STATUS_NOT_DIRECTED;
}
inline bool Mcf_HasSolution(int32_t status) {
    return status == ZT_MCF_STATUS_OPTIMAL || status == ZT_MCF_STATUS_RELAXED_OPTIMAL;
}

// A pair of per-node arrays of supply bounds.
struct SupplyArrays {
    double *lb;
    double *ub;
};
struct SupplySums {
    double lb;
    double ub;
};

// A linear program by columns, as the entries pass it; the arrays are the
// caller's.
struct LpInput {
    int32_t nOrigCols;
    int32_t nOrigRows;
    int32_t nOrigNonzeros;
    const double *cost;
    const double *colLB;
    const double *colUB;
    const double *rhs;
    const double *range;
    const uint8_t *rowSense;
    const double *matVal;
    const int32_t *matInd;
    const int32_t *matCnt;
    const int32_t *matBeg;
};

// The arc arrays: [A] entries, A the arc capacity with the artificial arcs
// (Mcf_ArcCapacity), except the bounds, which only the real arcs have.
struct McfArcs {
    int32_t *_source;
    int32_t *_target;
    // [arcNum]; null when no lower bound was given: every lower bound is
    // then 0.  Read through Mcf_LowerOf; code that stores lower bounds into
    // a record calls Mcf_EnsureLower first.
    double *_lower;
    double *_upper;  // [arcNum]
    double *_cap;
    double *_cost;
    double *_flow;
    int8_t *_state;
};

// The spanning tree and its potentials: [nodeNum + 1] entries each.
struct McfTree {
    double *_pi;
    // During a simplex run the potentials are _pi plus this offset, common
    // to every node (the potential update may walk the rest of the tree
    // instead of the moved subtree); 0 once the run settled them.
    double piOffset;
    int32_t *_parent;
    int32_t *_pred_arc;
    int32_t *_thread;
    int32_t *_thread_back;
    int32_t *_subtree_size;
    int32_t *_subtree_last;
    int8_t *_pred_sign;  // +1: the node is the source of its tree arc
    int32_t _root;
    IntArray *changedThreads;
    // Scratch of the pivots, 2 * (nodeNum + 1) entries: the nodes of the two
    // paths of the current pivot cycle.  Optional: without it the pivots walk
    // the paths again where they need them.
    int32_t *path;
};

// The current pivot, and where the next block search starts.
struct McfPivot {
    int32_t in_arc;
    int32_t _join;
    double _delta;
    int32_t u_in, v_in, u_out, v_out;
    uint64_t _next_arc;
    int32_t _block_size;
};

struct MCF {
    // ---- context
    Environment *env;
    RunTimer *timer;
    McfOptions *options;  // not owned: the caller's, or the parent's subOptions

    // ---- linear-program link (the caller's arrays, referenced, never freed;
    // all zero for a record not built from a program)
    LpInput lp;

    // ---- components and basis
    int32_t compIndex;    // -1 for a whole network
    int32_t addedArt;     // 1: the last node is the linear program's dummy node
    int32_t basisStatus;  // 60 when no basis could be constructed
    int32_t pctBaseRows;
    int32_t pctBaseCols;
    int32_t nNetRows;  // -1 for a network not built from a linear program
    int32_t nNetCols;
    int32_t numEQ, numGEQ, numLEQ;
    int32_t allEQ, allLEQ, allGEQ;
    MCF **subMcf;  // one per component; null when built whole
    McfOptions *subOptions;
    int32_t numSubMcf;
    int32_t *origNode;  // of a SubMCF: node in the whole network, per local node
    int64_t *origArc;   // of a SubMCF: link of the whole network, per local arc
    int32_t *netToLpColInd;
    int32_t *netToLpRowInd;
    int32_t *flip;
    // Of a record built from a linear program: per LP row the magnitude its
    // network row was divided by (1 outside the network), and per LP column
    // its link in the whole network (-1 for a column that yields none).
    double *rowScale;
    int32_t *lpColToLink;
    // Per LP column: 1 when its link carries the column with its sign turned
    // (set by the build from the program's bounds, turned again by loads of
    // bounds that need it).
    int8_t *lpColNegated;

    // ---- build state
    // 1 once the build allocated the record's arrays, before it loads any
    // value: a build that refuses its input (buildStatus) leaves it 1 with
    // the values loaded only in part.  0 for a record whose arrays were
    // never allocated (a component after a refused one).
    int32_t built;
    // 1 once a set-up has written every flow and potential: before that the
    // record's flows, potentials and activities read as zeros (its arrays
    // are not filled on allocation).
    int32_t setUp;
    // The refusal of the build (-9, -8, -2, -4), or the stop that left it
    // unfinished (5, 7); 0 when the input was taken.  It stays with the
    // record: a re-solve answers it again.
    int32_t buildStatus;

    // ---- status and results
    int32_t solverStatus;
    double primalObj, dualObj;
    double boundInf, primalInf, dualInf;
    // What each potential the run left may be off by from potentials that
    // price the tree's arcs exactly (McfNumerics::potentialRounding, and the
    // rounding of the potentials' shift): the verification's allowance.
    double potentialRounding;
    int64_t iterations;  // pivots
    // The count of the stop's readings, in arcs priced, and the status of a
    // stop read (5 or 7); kept on the whole network's record, which every
    // phase of every component reads through (Mcf_Poll).
    StopCount stop;
    int32_t stopStatus;
    double setupCpu, setupReal;
    double solveCpu, solveReal;

    // ---- counts, flags and sums
    int32_t nodeNum;
    int32_t nodeNumNoDum;
    uint64_t arcNum;
    uint64_t allArcNum;
    uint64_t searchArcNum;
    int32_t allowShift;
    int32_t haveLower;
    SupplySums sumSupply;
    double costMin, costMax;

    // ---- arrays
    uint8_t *balanceType;  // [nodeNum]
    int32_t *arcId;        // [arcNum] input order -> position
    McfArcs arcs;
    McfTree tree;
    double *rowAct;           // [nodeNum + 1]
    SupplyArrays supplyOrig;  // [nodeNum + 1] each
    SupplyArrays supply;
    double *maxFlow;  // [nodeNum + 1]

    // ---- pivot
    McfPivot pivot;
};

// The lower bound of real arc e (0 when the record holds none).
inline double Mcf_LowerOf(const MCF *r, uint64_t e) {
    return r->arcs._lower != nullptr ? r->arcs._lower[e] : 0.0;
}
// Makes the lower bounds of a record that holds none (all 0); answers 0 or
// 0x803fc002.
uint32_t Mcf_EnsureLower(MCF *r) noexcept;

// Arc capacity of the arrays that include the artificial arcs, computed in
// 64 bits.
inline uint64_t Mcf_ArcCapacity(uint64_t arcs, int32_t nodes) {
    return arcs + 2 * static_cast<uint64_t>(nodes < 0 ? 0 : nodes);
}

// The largest arc capacity the 32-bit core addresses.
inline constexpr uint64_t kMcfMaxArcCapacity = 0x7FFFFFF0ull;

}  // namespace zt
