// Maximal clique enumeration: options, results, the search and the kind's row.
//
// The search follows Bron and Kerbosch (their Algorithm 457, version 2):
// each extension step holds a node list whose first ne positions are the
// "not" set (nodes already tried) and whose positions ne+1 to ce are the
// candidates; it picks the fixed point with the fewest disconnections among
// the candidates and branches on the fixed point (if it is a candidate) and
// on every candidate not joined to it.  An outer loop over the nodes in index
// order starts one search per node, with its earlier neighbours as the "not"
// set and its later ones as candidates.
//
// Every list of one search holds neighbours of its root, so adjacency is
// answered by a bit matrix over the root's neighbourhood (or, for very large
// neighbourhoods, by binary search in the sorted neighbour lists).  The
// steps run on an explicit stack of frames: a clique as deep as the graph is
// large costs no machine stack.  Self-loops and parallel links are dropped
// from the neighbour lists first.
#include "algorithms/cliques.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"
#include "base/trace.h"
#include "frame/instance.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "graph/adjacency_copy.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::setStatus;

namespace {
// The largest int32_t, which leaves the count limit out of play unless a caller lowers it.
constexpr int32_t kDefaultCountLimit = 2147483647;
// The largest finite double; timeCheck compares elapsed seconds with it, so by default the clock
// never ends the search.
constexpr double kNoTimeLimit = 1.7976931348623157e308;
// Neighbourhoods up to this size get a bit matrix (8 MiB at the limit).
constexpr int32_t kBitMatrixLimit = 8192;
// The clock and the interrupt check are consulted once per this many steps.
constexpr uint64_t kCheckEvery = 1000;

// Used both by option creation and by CliqueOptions_Reset; only these five fields are set here, so
// a reset leaves the callback fields and env as they were.
void setDefaults(CliqueOptions *o) {
    o->logLevel = 0;
    o->countLimit = kDefaultCountLimit;
    o->timeLimit = kNoTimeLimit;
    o->timeMeasure = 0;
    o->objConstant = 0.0;
}

// Maps an integer option id to its field; any other id gives null.
int32_t *intField(CliqueOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_LOG_LEVEL: return &o->logLevel;
    case ZT_OPT_COUNT_LIMIT: return &o->countLimit;
    case ZT_OPT_TIME_MEASURE: return &o->timeMeasure;
    default: return nullptr;
    }
}

double *doubleField(CliqueOptions *o, uint32_t id) {
    switch (id) {
    case ZT_OPT_TIME_LIMIT: return &o->timeLimit;
    case ZT_OPT_OBJ_CONSTANT: return &o->objConstant;
    default: return nullptr;
    }
}

// ---- the search -------------------------------------------------------------------------

struct Frame {
    int32_t *old;  // the node list, positions 1 to ce
    // Count of the not set: positions 1 to ne hold nodes already tried at this step.
    int32_t ne;
    // Last used position of the list; the candidates sit at positions ne+1 to ce.
    int32_t ce;
    // Local number of the fixed point chosen by enterStep, -1 before it runs.
    int32_t fixp;
    int32_t s;     // position of the next node to select
    int32_t reps;  // selections left
};

// Adjacency of two neighbours of the root (local numbers); a node counts as
// joined to itself.
struct BitAdjacency {
    // Row-major matrix of k rows by words words: bit b of row a tells whether local nodes a and b
    // are joined.
    const uint64_t *bits;
    int64_t words;
    // Example: with words 2, joined(1, 70) reads bits[3], bit 6.
    bool joined(int32_t a, int32_t b) const {
        return a == b || ((bits[a * words + (b >> 6)] >> (b & 63)) & 1u) != 0;
    }
};
struct ListAdjacency {
    const int32_t *local;  // global index of each local number
    const int64_t *start;
    const int32_t *nb;
    // Relies on each node's neighbour list being sorted; local numbers a and b are turned into
    // node indices before the search.
    bool joined(int32_t a, int32_t b) const {
        if (a == b) return true;
        const int32_t u = local[a];
        return std::binary_search(nb + start[u], nb + start[u + 1], local[b]);
    }
};

// Holds all state of one enumeration: the neighbour copy made by prepare, work arrays sized by the
// largest degree, the clique under construction in stack[1..depth], and the status and stop words
// that every step consults. GraphClique_Solve calls prepare, then root for each node in index
// order, then release.
struct Search {
    Environment *env = nullptr;
    const CliqueOptions *options = nullptr;
    CliqueResult *result = nullptr;
    RunTimer *limitTimer = nullptr;
    int32_t nodeCount = 0;
    int32_t maxDegree = 0;

    // Neighbours of every node (first, to), sorted, without the node itself
    // or repeats.
    ztg::AdjacencyCopy neighbours;

    int32_t *position = nullptr;  // per node: its local number in the running root's list, or -1
    // Reused across roots and only ever enlarged.
    uint64_t *bits = nullptr;
    int64_t bitsCapacity = 0;     // in words
    int32_t *rootList = nullptr;  // 1-based
    int32_t *stack = nullptr;     // 1-based, node indices
    int32_t depth = 0;            // clique size c
    int32_t *scratch = nullptr;   // the copy handed to the callback
    Frame *frames = nullptr;
    int32_t **lists = nullptr;  // per frame depth: the list its selections build
    // Entries held by each lists[d]; enterStep compares against it before growing that list.
    int32_t *listCapacity = nullptr;

    uint32_t status = ZT_OK;
    int32_t stop = 0;  // a status word of the stop, 0 while the search goes on
    // Step counters; timeCheck and interruptCheck act only when their counter was a multiple of
    // kCheckEvery, so the first call checks and after that every thousandth.
    uint64_t timeTicks = 0;
    uint64_t interruptTicks = 0;

    // Chooses CPU time when timeMeasure is 0 and wall time otherwise; the stop word tells whether
    // any clique had been kept before the limit hit.
    void timeCheck() {
        if (timeTicks++ % kCheckEvery != 0) return;
        const double seconds = options->timeMeasure == 0 ? RunTimer_CpuSeconds(limitTimer)
                                                         : RunTimer_RealSeconds(limitTimer);
        if (seconds > options->timeLimit)
            stop = result->count > 0 ? ZT_CLIQUES_STATUS_TIME_LIMIT_FOUND
                                     : ZT_CLIQUES_STATUS_TIME_LIMIT_NONE;
    }
    // Same throttling as timeCheck, on its own counter; the interrupt rule asked about is the one
    // for this kind.
    void interruptCheck() {
        if (interruptTicks++ % kCheckEvery != 0) return;
        if (interruptAsked(env, interruptRuleOf(ZT_KIND_CLIQUES)))
            stop = result->count > 0 ? ZT_CLIQUES_STATUS_STOPPED_FOUND
                                     : ZT_CLIQUES_STATUS_STOPPED_NONE;
    }

    // Records the clique on the stack unless the callback rejects it.
    void record() {
        CliqueResult *r = result;
        // The sizes and offsets arrays are grown before the callback is asked, so a clique the
        // callback rejects may still have caused a grow.
        if (r->count == r->capacity) {
            const uint32_t st = CliqueResult_Grow(r);
            if (st != ZT_OK) {
                status = st;
                return;
            }
        }
        const int32_t size = depth;
        if (options->callback != nullptr) {
            // The callback gets a copy in scratch, so whatever it writes cannot disturb the clique
            // stack; a zero return discards the clique, which then counts toward neither count nor
            // countLimit.
            std::memcpy(scratch, stack + 1, static_cast<size_t>(size) * sizeof(int32_t));
            if (options->callback(size, scratch, options->callbackArg) == 0) return;
        }
        if (r->memberCount + size > r->memberCapacity) {
            // Members grow by doubling from 1024: with capacity 0 and a clique of 3 it becomes
            // 1024; with 1020 used of 1024 and a clique of 10 it doubles to 2048.
            int64_t capacity = r->memberCapacity > 0 ? r->memberCapacity : 1024;
            while (capacity < r->memberCount + size) capacity *= 2;
            int32_t *grown = ztg::reallocArray<int32_t>(r->env, r->members,
                                                        static_cast<uint64_t>(r->memberCapacity),
                                                        static_cast<uint64_t>(capacity), false);
            if (grown == nullptr) {
                report<0x803fc002u>(r->env, ZT_SEV_ERROR);
                status = ZT_E_NOMEM;
                return;
            }
            r->members = grown;
            r->memberCapacity = capacity;
        }
        std::memcpy(r->members + r->memberCount, stack + 1,
                    static_cast<size_t>(size) * sizeof(int32_t));
        // offsets[j] is the running member total, so clique j occupies members[offsets[j]] up to
        // members[offsets[j] + sizes[j] - 1].
        r->offsets[r->count] = r->memberCount;
        r->sizes[r->count] = size;
        r->memberCount += size;
        ++r->count;
        // Checked only after a kept clique, and every caller of record stops on failedOrStopped,
        // so exactly countLimit cliques are stored when this triggers.
        if (r->count >= options->countLimit) stop = ZT_CLIQUES_STATUS_COUNT_LIMIT;
    }

    bool failedOrStopped() const { return status != ZT_OK || stop != 0; }

    // Checks, room for the lists of the step's selections and the fixed
    // point; false when the search is to end.
    template <typename Adj>
    bool enterStep(const Adj &adj, int32_t d) {
        // The clock is read before the interrupt, and the interrupt is not asked once the clock
        // has stopped the search, so the time status wins.
        timeCheck();
        if (stop == 0) interruptCheck();
        if (stop != 0) return false;
        Frame &f = frames[d];
        // lists[d] receives each selection's new list, which holds at most ce-1 nodes at 1-based
        // positions, so ce+1 entries are enough; nothing in it is kept between steps at this
        // depth, so the reallocation passes 0 as the old size.
        if (listCapacity[d] < f.ce + 1) {
            int32_t *grown = ztg::reallocArray<int32_t>(env, lists[d], 0,
                                                        static_cast<uint64_t>(f.ce) + 1, false);
            if (grown == nullptr) {
                report<0x803fc002u>(env, ZT_SEV_ERROR);
                status = ZT_E_NOMEM;
                return false;
            }
            lists[d] = grown;
            listCapacity[d] = f.ce + 1;
        }
        const int32_t *old = f.old;
        // Every position, not set and candidates alike, is tried as fixed point; minnod starts at
        // ce, above any count that can occur, and the scan ends early once a point with no
        // disconnections is found.
        int32_t minnod = f.ce, nod = 0, fixp = -1, s = 0;
        for (int32_t i = 1; i <= f.ce && minnod != 0; ++i) {
            const int32_t p = old[i];
            int32_t count = 0, last = 0;
            // Counting stops at minnod, since such a point can no longer win; last keeps the
            // position of the latest disconnected candidate.
            for (int32_t j = f.ne + 1; j <= f.ce && count < minnod; ++j) {
                if (!adj.joined(p, old[j])) {
                    ++count;
                    last = j;
                }
            }
            if (count < minnod) {
                fixp = p;
                minnod = count;
                // A fixed point from the not set is never selected itself, so its first selection
                // is a disconnected candidate and reps is minnod; a candidate fixed point is
                // selected first, adding one. Example: a not-set node joined to every candidate
                // gives minnod 0 and reps 0, so the frame ends at once, since every clique below
                // could still be extended by that node.
                if (i <= f.ne) {
                    s = last;
                } else {
                    s = i;
                    nod = 1;
                }
            }
        }
        f.fixp = fixp;
        f.s = s;
        f.reps = minnod + nod;
        return true;
    }

    // The first candidate position not joined to the fixed point.
    template <typename Adj>
    void nextSelection(const Adj &adj, Frame &f) {
        // Scans from the first candidate because the previous selection has just moved into the
        // not set; when no candidate is disconnected from the fixed point, the frame ends even if
        // reps was above zero.
        int32_t s = f.ne + 1;
        while (s <= f.ce && adj.joined(f.fixp, f.old[s])) ++s;
        if (s > f.ce) f.reps = 0;
        else f.s = s;
    }

    // The search below one root whose neighbours (local numbers 0 to k-1,
    // the first ne0 of them earlier than the root) are in rootList.
    template <typename Adj>
    void runRoot(const Adj &adj, const int32_t *local, int32_t k, int32_t ne0) {
        // Local numbers equal positions minus one, so the first ne0 positions hold the earlier
        // neighbours, as the not set of the first frame requires.
        for (int32_t p = 1; p <= k; ++p) rootList[p] = p - 1;
        frames[0] = Frame{rootList, ne0, k, -1, 0, 0};
        int32_t d = 0;
        if (!enterStep(adj, 0)) return;
        for (;;) {
            Frame &f = frames[d];
            // A finished frame hands control back to its parent, whose selected node then joins
            // the parent's not set, just as after a leaf below.
            if (f.reps == 0) {
                if (d == 0) return;
                --d;
                Frame &parent = frames[d];
                --depth;
                ++parent.ne;
                if (--parent.reps > 0) nextSelection(adj, parent);
                continue;
            }
            int32_t *old = f.old;
            // Moving the selection to position ne+1 lets a later ++ne make it the last not-set
            // node without shifting the list.
            std::swap(old[f.s], old[f.ne + 1]);
            const int32_t sel = old[f.ne + 1];
            int32_t *next = lists[d];
            int32_t newne = 0;
            // The child list keeps the same layout: joined not-set nodes first, then joined
            // candidates from after the selection.
            for (int32_t i = 1; i <= f.ne; ++i)
                if (adj.joined(sel, old[i])) next[++newne] = old[i];
            int32_t newce = newne;
            for (int32_t i = f.ne + 2; i <= f.ce; ++i)
                if (adj.joined(sel, old[i])) next[++newce] = old[i];
            stack[++depth] = local[sel];
            // newce 0: no candidate and no tried node can extend the stack, so it is maximal.
            // newne equal to newce above 0: no candidates remain but a tried node extends the
            // stack, so the branch is dropped. Otherwise a child frame reads the list just built.
            if (newce == 0) {
                record();
                if (failedOrStopped()) return;
            } else if (newne < newce) {
                frames[d + 1] = Frame{next, newne, newce, -1, 0, 0};
                ++d;
                if (!enterStep(adj, d)) return;
                continue;
            }
            --depth;
            ++f.ne;
            if (--f.reps > 0) nextSelection(adj, f);
        }
    }

    // Fills the bit matrix of the root's neighbourhood.  Pairs of two
    // earlier neighbours are never asked for and may be left out.
    void fillBits(const int32_t *local, int32_t k, int32_t ne0, int64_t words) {
        // Only k rows of words words are cleared and read, so a larger buffer left from an earlier
        // root serves as well.
        std::memset(bits, 0, static_cast<size_t>(k * words) * sizeof(uint64_t));
        // position maps node indices into this neighbourhood only during the fill; the reset at
        // the end restores the all -1 state that the next root relies on.
        for (int32_t x = 0; x < k; ++x) position[local[x]] = x;
        for (int32_t x = 0; x < k; ++x) {
            const int32_t u = local[x];
            const int32_t *first = neighbours.to + neighbours.first[u];
            const int32_t *last = neighbours.to + neighbours.first[u + 1];
            const int64_t degree = last - first;
            const int32_t lo = x < ne0 ? ne0 : 0;
            uint64_t *row = bits + x * words;
            // Either walk u's whole neighbour list or binary-search each needed column; the walk
            // is chosen when the degree is at most 16 times the columns. Example: with k 10 and lo
            // 0, a degree up to 160 is walked and a degree of 1000 takes 10 searches.
            if (degree <= static_cast<int64_t>(k - lo) * 16) {
                for (const int32_t *w = first; w < last; ++w) {
                    const int32_t y = position[*w];
                    if (y >= 0) row[y >> 6] |= uint64_t{1} << (y & 63);
                }
            } else {
                for (int32_t y = lo; y < k; ++y)
                    if (std::binary_search(first, last, local[y]))
                        row[y >> 6] |= uint64_t{1} << (y & 63);
            }
        }
        for (int32_t x = 0; x < k; ++x) position[local[x]] = -1;
    }

    void root(int32_t i) {
        // The root's sorted neighbours double as the map from local number to node index.
        const int32_t *local = neighbours.to + neighbours.first[i];
        const auto k = static_cast<int32_t>(neighbours.first[i + 1] - neighbours.first[i]);
        // An isolated node is a maximal clique on its own.
        if (k == 0) {
            depth = 1;
            stack[1] = i;
            record();
            return;
        }
        // Neighbours before the root in index order; loops were dropped, so i itself is never
        // among them. Example: neighbours 1, 4, 7 of root 5 give ne0 2 and a single candidate, 7.
        const auto ne0 = static_cast<int32_t>(std::lower_bound(local, local + k, i) - local);
        stack[1] = i;
        depth = 1;
        if (ne0 == k) {
            // Every neighbour was a root before: no clique starts here, but
            // the step still counts for the clock and the interrupt.
            timeCheck();
            if (stop == 0) interruptCheck();
            return;
        }
        // words is k / 64 rounded up: k 100 gives 2 words a row, 200 in all. The buffer is freed
        // and reallocated only when it is too small.
        if (k <= kBitMatrixLimit) {
            const int64_t words = (k + 63) / 64;
            if (k * words > bitsCapacity) {
                ztg::poolFree(env, bits);
                bitsCapacity = 0;
                bits = ztg::allocArray<uint64_t>(env, static_cast<uint64_t>(k * words), false);
                if (bits == nullptr) {
                    report<0x803fc002u>(env, ZT_SEV_ERROR);
                    status = ZT_E_NOMEM;
                    return;
                }
                bitsCapacity = k * words;
            }
            fillBits(local, k, ne0, words);
            runRoot(BitAdjacency{bits, words}, local, k, ne0);
        } else {
            // Above kBitMatrixLimit, adjacency is answered from the global sorted lists instead.
            runRoot(ListAdjacency{local, neighbours.first, neighbours.to}, local, k, ne0);
        }
    }

    // A node whose degree its adjacency array cannot hold, met by prepare.
    bool refusedStore = false;

    // The neighbour lists and the work arrays; false when memory ran out or
    // the store was refused (refusedStore).
    bool prepare(const Graph *graph) {
        // The sum of GraphNode_Degree over all nodes, plus one, is reserved before Fill drops
        // loops and repeats.
        const int32_t n = nodeCount;
        int64_t total = 0;
        for (int32_t v = 0; v < n; ++v) total += GraphNode_Degree(Graph_GetNode(graph, v));
        neighbours.env = env;
        if (!ztg::AdjacencyCopy_Reserve(&neighbours, n, total + 1, 0u)) return false;
        position = ztg::allocArray<int32_t>(env, static_cast<uint64_t>(n) + 1, false);
        if (position == nullptr) return false;
        constexpr ztg::AdjacencyRules kNeighbours{.follow = ztg::AdjacencyFollow::Every,
                                                  .dropLoops = true,
                                                  .dropRepeats = true,
                                                  .skipMissingNodes = true,
                                                  .skipFaultyEntries = true};
        const uint32_t filled = ztg::AdjacencyCopy_Fill<kNeighbours>(graph, &neighbours, 0u).status;
        // Fill answering ZT_E_INVALID is kept apart so the caller reports an invalid graph rather
        // than exhausted memory.
        refusedStore = filled == ZT_E_INVALID;
        if (filled != ZT_OK) return false;
        const int64_t *start = neighbours.first;
        for (int32_t v = 0; v < n; ++v) {
            // Every position starts at -1; fillBits depends on it.
            position[v] = -1;
            maxDegree = std::max(maxDegree, static_cast<int32_t>(start[v + 1] - start[v]));
        }
        // A clique holds at most maxDegree + 1 nodes and these arrays are 1-based, hence maxDegree
        // + 2 entries; frame depths stay below that too.
        const uint64_t deep = static_cast<uint64_t>(maxDegree) + 2;
        rootList = ztg::allocArray<int32_t>(env, deep, false);
        stack = ztg::allocArray<int32_t>(env, deep, false);
        scratch = ztg::allocArray<int32_t>(env, deep, false);
        frames = ztg::allocArray<Frame>(env, deep, false);
        // Unlike the other arrays these two pass true as the last argument; enterStep reads
        // listCapacity[d] before ever writing it, and release frees every lists entry.
        lists = ztg::allocArray<int32_t *>(env, deep, true);
        listCapacity = ztg::allocArray<int32_t>(env, deep, true);
        return rootList != nullptr && stack != nullptr && scratch != nullptr && frames != nullptr &&
               lists != nullptr && listCapacity != nullptr;
    }

    // Called after prepare whether or not it succeeded; lists entries are freed only when the
    // lists array itself was obtained.
    void release() {
        if (lists != nullptr)
            for (int32_t d = 0; d < maxDegree + 2; ++d) ztg::poolFree(env, lists[d]);
        void *arrays[] = {position, bits, rootList, stack, scratch, frames, lists, listCapacity};
        for (void *a : arrays) ztg::poolFree(env, a);
        ztg::AdjacencyCopy_Free(&neighbours);
    }
};

}  // namespace

// ---- options ---------------------------------------------------------------------------

// A null Environment is refused; a refused allocation is also reported to
// the journal.
constexpr OptionsRules kCliqueOptionsRules{OptionsEnvCheck::NotNull, OptionsNoMemory::Report};

CliqueOptions *CliqueOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<CliqueOptions>(env, status, setDefaults, kCliqueOptionsRules);
}

CliqueOptions *CliqueOptions_Copy(Environment *env, const CliqueOptions *source,
                                  uint32_t *status) noexcept {
    return optionsCopy(env, source, status, kCliqueOptionsRules);
}

// A null options is ignored; only the fields set by setDefaults are restored.
void CliqueOptions_Reset(CliqueOptions *options) noexcept {
    if (options != nullptr) setDefaults(options);
}

uint32_t CliqueOptions_GetInt(const CliqueOptions *options, uint32_t id, int32_t *value) noexcept {
    return optionsGet(options, id, value, intField);
}

uint32_t CliqueOptions_SetInt(CliqueOptions *options, uint32_t id, int32_t value) noexcept {
    // Only the count limit is checked: it must be positive, the same rule GraphClique_Solve
    // applies; other integer options take any value.
    return optionsSet(options, id, value, intField, [](uint32_t which, int32_t v) {
        return which != ZT_OPT_COUNT_LIMIT || v > 0;
    });
}

uint32_t CliqueOptions_GetDouble(const CliqueOptions *options, uint32_t id,
                                 double *value) noexcept {
    return optionsGet(options, id, value, doubleField);
}

uint32_t CliqueOptions_SetDouble(CliqueOptions *options, uint32_t id, double value) noexcept {
    // Doubles, the time limit included, are stored without a range check.
    return optionsSet(options, id, value, doubleField);
}

uint32_t CliqueOptions_SetCallbackData(CliqueOptions *options, uint32_t id,
                                       void *pointer) noexcept {
    return optionsSetCallbackData(options, id, pointer);
}

uint32_t CliqueOptions_SetCallbackFunction(CliqueOptions *options, uint32_t id,
                                           void (*function)(void)) noexcept {
    return optionsSetCallbackFunction(options, id, function);
}

// ---- results ----------------------------------------------------------------------------

CliqueResult *CliqueResult_Create(const CliqueOptions *options, uint32_t *status) noexcept {
    if (options == nullptr || options->env == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    // The result keeps this Environment for its later Grow and Destroy calls.
    Environment *env = options->env;
    auto *r = static_cast<CliqueResult *>(ztg::poolAlloc(env, sizeof(CliqueResult), true));
    if (r != nullptr) {
        r->env = env;
        // Room for 100 cliques at first; members are not allocated here, record grows them on
        // demand.
        r->capacity = 100;
        r->sizes = ztg::allocArray<int32_t>(env, 100, true);
        r->offsets = ztg::allocArray<int64_t>(env, 100, true);
        if (r->sizes == nullptr || r->offsets == nullptr) {
            // Destroy frees whichever of the two arrays was obtained.
            CliqueResult_Destroy(r);
            r = nullptr;
        }
    }
    if (r == nullptr) {
        report<0x803fc002u>(env, ZT_SEV_ERROR);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    return r;
}

uint32_t CliqueResult_Grow(CliqueResult *result) noexcept {
    if (result == nullptr || result->env == nullptr) return ZT_E_INVALID;
    const uint64_t old = static_cast<uint64_t>(result->capacity);
    // Capacity doubles each time; above INT32_MAX / 2 the doubled value would not fit capacity's
    // int32_t, so growth is refused as out of memory.
    if (old > static_cast<uint64_t>(INT32_MAX / 2)) {
        report<0x803fc002u>(result->env, ZT_SEV_ERROR);
        return ZT_E_NOMEM;
    }
    int32_t *sizes = ztg::reallocArray<int32_t>(result->env, result->sizes, old, old * 2, true);
    if (sizes != nullptr) result->sizes = sizes;
    // offsets is grown only after sizes succeeded.
    int64_t *offsets = sizes != nullptr ? ztg::reallocArray<int64_t>(result->env, result->offsets,
                                                                     old, old * 2, true)
                                        : nullptr;
    if (offsets == nullptr) {
        report<0x803fc002u>(result->env, ZT_SEV_ERROR);
        return ZT_E_NOMEM;
    }
    result->offsets = offsets;
    result->capacity = static_cast<int32_t>(old * 2);
    return ZT_OK;
}

uint32_t CliqueResult_Destroy(CliqueResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    const Environment *env = result->env;
    if (env == nullptr) return ZT_E_INVALID;
    ztg::poolFree(env, result->sizes);
    ztg::poolFree(env, result->offsets);
    ztg::poolFree(env, result->members);
    ztg::poolFree(env, result);
    return ZT_OK;
}

uint32_t CliqueResult_GetInt(const CliqueResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->status; return ZT_OK;
    case ZT_RES_COUNT1: *value = result->count; return ZT_OK;
    // 1 when at least one clique was kept, else 0.
    case ZT_RES_SOLUTION: *value = result->count >= 1 ? 1 : 0; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t CliqueResult_GetDouble(const CliqueResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

// Element counts for GetIntArray: the number of cliques for sizes, the total of their sizes for
// members.
uint64_t CliqueResult_GetCount(const CliqueResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result != nullptr && id == ZT_CLIQUES_RES_SIZES) {
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->count);
    }
    if (result != nullptr && id == ZT_CLIQUES_RES_MEMBERS) {
        setStatus(status, ZT_OK);
        return static_cast<uint64_t>(result->memberCount);
    }
    setStatus(status, ZT_E_INVALID);
    return 0;
}

// Members come back to back without offsets: clique j starts after the sum of sizes 0 to j-1. A
// buffer smaller than the count is refused as a whole, with nothing copied.
uint32_t CliqueResult_GetIntArray(const CliqueResult *result, uint32_t id, uint64_t capacity,
                                  int32_t *buffer) noexcept {
    if (result == nullptr || buffer == nullptr) return ZT_E_INVALID;
    const int32_t *source = nullptr;
    uint64_t count = 0;
    if (id == ZT_CLIQUES_RES_SIZES) {
        source = result->sizes;
        count = static_cast<uint64_t>(result->count);
    } else if (id == ZT_CLIQUES_RES_MEMBERS) {
        source = result->members;
        count = static_cast<uint64_t>(result->memberCount);
    } else {
        return ZT_E_INVALID;
    }
    if (capacity < count) return ZT_E_INVALID;
    if (count > 0) std::memcpy(buffer, source, count * sizeof(int32_t));
    return ZT_OK;
}

// ---- solve ------------------------------------------------------------------------------

CliqueResult *GraphClique_Solve(Graph *graph, CliqueOptions *options, uint32_t *status) noexcept {
    // A count limit of zero or less is refused up front, as SetInt would.
    if (graph == nullptr || options == nullptr || options->env == nullptr ||
        options->countLimit <= 0) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    Environment *env = options->env;
    const int32_t logLevel = options->logLevel;
    if (logWrites(logLevel, kLogSummary)) report<0x82fff3adu>(env, ZT_SEV_NOTE);

    uint32_t callStatus = ZT_OK;
    // runTimer spans the whole call, result creation included, and supplies the seconds stored in
    // the result.
    RunTimer *runTimer = RunTimer_Create(env, &callStatus);
    CliqueResult *result = nullptr;
    if (runTimer != nullptr) {
        RunTimer_Start(runTimer);
        result = CliqueResult_Create(options, &callStatus);
    }
    if (result != nullptr) {
        const int32_t n = Graph_NodeCount(graph);
        // Only undirected graphs are searched; a directed one yields a result with its own status
        // while callStatus stays ZT_OK.
        if (Graph_Direction(graph) != ZT_UNDIRECTED) {
            report<0x82fff0d7u>(env, ZT_SEV_ERROR, text(u"clique"));
            result->status = ZT_CLIQUES_STATUS_NOT_UNDIRECTED;
        } else if (n > 0 && Graph_GetNode(graph, 0) == nullptr) {
            callStatus = ZT_E_INVALID;  // a graph without its node array
        } else {
            Search search;
            search.env = env;
            search.options = options;
            search.result = result;
            search.nodeCount = n;
            // The limit timer starts before prepare, so building the neighbour lists counts
            // against the time limit.
            search.limitTimer = RunTimer_Create(env, &callStatus);
            if (search.limitTimer != nullptr) {
                RunTimer_Start(search.limitTimer);
                if (!search.prepare(graph)) {
                    if (search.refusedStore) {
                        callStatus = ZT_E_INVALID;
                    } else {
                        report<0x803fc002u>(env, ZT_SEV_ERROR);
                        callStatus = ZT_E_NOMEM;
                    }
                } else {
                    // Roots in index order; the clock is also read between roots, sharing its step
                    // counter with enterStep.
                    for (int32_t i = 0; i < n; ++i) {
                        search.timeCheck();
                        if (search.stop != 0) break;
                        search.root(i);
                        if (search.failedOrStopped()) break;
                    }
                    if (search.status != ZT_OK) callStatus = search.status;
                }
                search.release();
                RunTimer_Destroy(search.limitTimer);
            }
            // stop is 0 when every root was searched, so a completed run leaves result->status at
            // 0.
            const int32_t stop = search.stop;
            // Time and count limits are noted only at summary log level; an interrupt is warned
            // about at any level.
            if ((stop == ZT_CLIQUES_STATUS_TIME_LIMIT_FOUND ||
                 stop == ZT_CLIQUES_STATUS_TIME_LIMIT_NONE) &&
                logWrites(logLevel, kLogSummary)) {
                if (options->timeMeasure == 0) report<0x82fff0f6u>(env, ZT_SEV_NOTE);
                else report<0x82fff0f7u>(env, ZT_SEV_NOTE);
            } else if (stop == ZT_CLIQUES_STATUS_COUNT_LIMIT && logWrites(logLevel, kLogSummary)) {
                report<0x82fff3b2u>(env, ZT_SEV_NOTE);
            } else if (stop == ZT_CLIQUES_STATUS_STOPPED_FOUND ||
                       stop == ZT_CLIQUES_STATUS_STOPPED_NONE) {
                report<0x82fff0dau>(env, ZT_SEV_WARNING);
            }
            result->status = stop;
        }
        result->cpuSeconds = RunTimer_CpuSeconds(runTimer);
        result->realSeconds = RunTimer_RealSeconds(runTimer);
        if (logWrites(logLevel, kLogDetail)) {
            if (result->count == 1) report<0x82fff3afu>(env, ZT_SEV_NOTE, result->count);
            else report<0x82fff3b0u>(env, ZT_SEV_NOTE, result->count);
        }
        if (logWrites(logLevel, kLogSummary))
            report<0x82fff3aeu>(env, ZT_SEV_NOTE, result->realSeconds, result->cpuSeconds);
        // Any failure overrides the stop status, but the result, with the cliques already kept, is
        // still returned.
        if (callStatus != ZT_OK) result->status = ZT_CLIQUES_STATUS_FAILED;
    }
    reportSummaryEnd(env, logLevel);
    RunTimer_Destroy(runTimer);
    setStatus(status, callStatus);
    return result;
}

// ---- the kind's row ------------------------------------------------------------------------

namespace {

// Fills the dispatch row for this kind; freeing options uses the shared checked routine, every
// other entry wraps a function of this file.
constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<CliqueOptions_Create>{};
    row.optionsCopy = RowOp<CliqueOptions_Copy>{};
    row.optionsReset = RowOp<CliqueOptions_Reset>{};
    row.optionsFree = Options_FreeChecked;
    row.getInt = RowOp<CliqueOptions_GetInt>{};
    row.setInt = RowOp<CliqueOptions_SetInt>{};
    row.getDouble = RowOp<CliqueOptions_GetDouble>{};
    row.setDouble = RowOp<CliqueOptions_SetDouble>{};
    row.setCallbackData = RowOp<CliqueOptions_SetCallbackData>{};
    row.setCallbackFunction = RowOp<CliqueOptions_SetCallbackFunction>{};
    row.solve = RowOp<GraphClique_Solve>{};
    row.resultFree = RowOp<CliqueResult_Destroy>{};
    row.getIntResult = RowOp<CliqueResult_GetInt>{};
    row.getDoubleResult = RowOp<CliqueResult_GetDouble>{};
    row.getCount = RowOp<CliqueResult_GetCount>{};
    row.getIntArray = RowOp<CliqueResult_GetIntArray>{};
    return row;
}

}  // namespace

// A namespace-scope constexpr object is const and so has internal linkage by default; the extern
// declaration first gives kCliqueKindOps external linkage.
extern const KindOps kCliqueKindOps;
constexpr KindOps kCliqueKindOps = makeRow();

}  // namespace zt
