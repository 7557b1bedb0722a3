// Transitive closure by Warshall's method in graph form.
//
// The run follows the method step by step: intermediates by ascending
// degree, for each its predecessors in list order, for each of those the
// successors in adjacency order, every pair counted as one try against the
// link limit.  What makes it fast is how a try is answered.  Up to a few
// tens of thousands of nodes every node keeps a bit row of its successors in
// the closure: all tries of one predecessor are then answered at once by
// "successors of u and not of p", word by word, and only the pairs that add
// a link cost more than a few instructions.  Larger graphs answer each try
// from a hash set of the links until the closure found is large enough that
// the bit rows take no more memory than its links will in the closure graph;
// the run then moves the set into bit rows and goes on with them, so that
// the cost per link stays the same on either side of that size.
//
// The links found are added to the closure graph when the run ends (after a
// stop as well), after the caller's links, ordered by tail and then head (on
// an undirected graph smaller end first): so each one lands at the end of
// its adjacency arrays instead of being sorted into them.
//
// A link is added only when the closure has none from p to w yet, whatever
// the graph's spec allows for parallel links: with parallel links allowed the run
// would otherwise add the same links again and again.  A graph with links
// listed at both ends (direction 2) is directed: successors are the heads of
// the links that leave a node, and p -> w joins the closure also where
// w -> p is there already.
#include "algorithms/closure.h"

#include <algorithm>

#include "base/report.h"
#include "base/sort.h"
#include "base/trace.h"
#include "frame/instance.h"
#include "frame/kind_table.h"
#include "frame/options_object.h"
#include "frame/run_timer.h"
#include "frame/stop_poll.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::allocArray;
using ztg::poolFree;
using ztg::setStatus;

namespace {
constexpr double kLargestDouble = 1.7976931348623157e308;
// Bit rows are kept from the start while they take at most this many bytes.
constexpr uint64_t kBitRowBytes = 64ull << 20;
// What a link takes in the closure graph at the least: its record and its
// entries in the link array and in its tail's adjacency array.
constexpr uint64_t kClosureLinkBytes = sizeof(GraphLink) + 2 * sizeof(GraphLink *);

// Besides its reading once per intermediate, the interrupt check is read by
// the phases around the run (the lists' set-up, the links into the closure
// graph) and inside an intermediate's tries once per this many units of
// work: a try or a bit-row word is one, a link read or added (a miss in the
// caches) kLinkUnits.  The readings come some milliseconds apart.
constexpr uint64_t kPhaseEvery = uint64_t{1} << 19;
constexpr uint64_t kLinkUnits = 8;

// The check is read under the closure's rule; a stop is reported once.
struct InterruptReading {
    const Environment *env;
    bool operator()() const {
        if (!interruptAsked(env, interruptRuleOf(ZT_KIND_CLOSURE))) return false;
        report<0x82fff0dau>(env, ZT_SEV_WARNING);
        return true;
    }
};
using Poll = StopPoll<InterruptReading>;

// A growable list of node indices.
struct NodeList {
    int32_t *items;
    int32_t size;
    int32_t capacity;
};

struct DegreeItem {
    int32_t degree;
    int32_t index;
};

int32_t compareDegrees(const void *a, const void *b) {
    const int32_t x = static_cast<const DegreeItem *>(a)->degree;
    const int32_t y = static_cast<const DegreeItem *>(b)->degree;
    return x < y ? -1 : (x > y ? 1 : 0);
}

uint64_t pairKey(int32_t p, int32_t w) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(p)) << 32) | static_cast<uint32_t>(w);
}

uint64_t mixed(uint64_t key) {
    key ^= key >> 31;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 29;
    return key;
}

struct Closure {
    Environment *env;    // working storage
    const Graph *graph;  // the caller's
    int32_t n = 0;
    bool undirected = false;
    NodeList *preds = nullptr;    // per node: its predecessors, in the order found
    NodeList *added = nullptr;    // per node: its successors through added links
    int32_t *followed = nullptr;  // per node: its adjacency entries that lead to a successor
    // Existence of p -> w: bit rows while they fit, else a set of pair keys.
    uint64_t *rows = nullptr;
    uint64_t words = 0;
    uint64_t *set = nullptr;  // key + 1, 0 empty
    uint64_t setCapacity = 0;
    uint64_t setCount = 0;
    // The added links in the order found, as pair keys.
    uint64_t *links = nullptr;
    uint64_t linkCount = 0;
    uint64_t linkCapacity = 0;
    // The successors of the running intermediate, in adjacency order.
    int32_t *list = nullptr;
    int32_t listCapacity = 0;

    // The bit row of a node, and the word of it that holds a node's bit.
    uint64_t *rowOf(int32_t node) const { return rows + static_cast<uint64_t>(node) * words; }
    static uint64_t wordOf(int32_t node) { return static_cast<uint64_t>(node) >> 6; }

    bool follows(const GraphLink *link, const GraphNode *node) const {
        return undirected || link->tail == node;
    }
    uint64_t keyOf(int32_t p, int32_t w) const {
        return undirected && w < p ? pairKey(w, p) : pairKey(p, w);
    }

    bool has(int32_t p, int32_t w) const {
        if (rows != nullptr) return ((rowOf(p)[wordOf(w)] >> (w & 63)) & 1u) != 0;
        const uint64_t key = keyOf(p, w) + 1;
        for (uint64_t i = mixed(key) & (setCapacity - 1);; i = (i + 1) & (setCapacity - 1)) {
            if (set[i] == key) return true;
            if (set[i] == 0) return false;
        }
    }

    uint32_t mark(int32_t p, int32_t w) {
        if (rows != nullptr) {
            rowOf(p)[wordOf(w)] |= uint64_t{1} << (w & 63);
            if (undirected) rowOf(w)[wordOf(p)] |= uint64_t{1} << (p & 63);
            return ZT_OK;
        }
        if (2 * (setCount + 1) > setCapacity) {
            const uint64_t capacity = setCapacity > 0 ? 2 * setCapacity : 1024;
            uint64_t *grown = allocArray<uint64_t>(env, capacity, true);
            if (grown == nullptr) return ZT_E_NOMEM;
            for (uint64_t i = 0; i < setCapacity; ++i) {
                if (set[i] == 0) continue;
                uint64_t j = mixed(set[i]) & (capacity - 1);
                while (grown[j] != 0) j = (j + 1) & (capacity - 1);
                grown[j] = set[i];
            }
            poolFree(env, set);
            set = grown;
            setCapacity = capacity;
        }
        const uint64_t key = keyOf(p, w) + 1;
        uint64_t i = mixed(key) & (setCapacity - 1);
        while (set[i] != 0 && set[i] != key) i = (i + 1) & (setCapacity - 1);
        if (set[i] == 0) ++setCount;
        set[i] = key;
        return ZT_OK;
    }

    uint32_t append(NodeList *lists, int32_t node, int32_t value) {
        NodeList &entry = lists[node];
        if (entry.capacity < 0) return ZT_OK;  // closed: never read again
        if (entry.size == entry.capacity) {
            const int32_t capacity = entry.capacity > 0 ? 2 * entry.capacity : 1;
            int32_t *grown =
                ztg::reallocArray<int32_t>(env, entry.items, static_cast<uint64_t>(entry.capacity),
                                           static_cast<uint64_t>(capacity), false);
            if (grown == nullptr) return ZT_E_NOMEM;
            entry.items = grown;
            entry.capacity = capacity;
        }
        entry.items[entry.size++] = value;
        return ZT_OK;
    }

    // One try that found no link p -> w: the link is added.  The bit rows
    // say by themselves which links were added and which successors a node
    // has: only the hash set needs the links and successor lists kept.
    uint32_t add(int32_t p, int32_t w) {
        uint32_t st = ZT_OK;
        if (rows == nullptr) {
            if (linkCount == linkCapacity) {
                const uint64_t capacity = linkCapacity > 0 ? 2 * linkCapacity : 1024;
                uint64_t *grown =
                    ztg::reallocArray<uint64_t>(env, links, linkCapacity, capacity, false);
                if (grown == nullptr) return ZT_E_NOMEM;
                links = grown;
                linkCapacity = capacity;
            }
            links[linkCount] = keyOf(p, w);
            st = append(added, p, w);
            if (st == ZT_OK && undirected && w != p) st = append(added, w, p);
        }
        ++linkCount;
        if (st == ZT_OK) st = mark(p, w);
        if (st == ZT_OK) st = append(preds, w, p);
        if (st == ZT_OK && undirected) st = append(preds, p, w);
        ++followed[p];
        if (undirected && w != p) ++followed[w];
        return st;
    }

    // The successors of u in the order of its adjacency array in the closure
    // (ascending, the caller's parallel links repeated): the caller's links
    // at u merged with the links added at u.
    uint32_t listSuccessors(int32_t u) {
        const int32_t count = followed[u];
        if (count > listCapacity) {
            int32_t *grown = allocArray<int32_t>(env, static_cast<uint64_t>(count), false);
            if (grown == nullptr) return ZT_E_NOMEM;
            poolFree(env, list);
            list = grown;
            listCapacity = count;
        }
        const GraphNode *node = Graph_GetNode(graph, u);
        if (rows != nullptr) {
            // Row u in ascending order, each caller's link repeated as often
            // as the caller gave it.
            const uint64_t *ru = rowOf(u);
            int32_t k = 0, i = 0;
            for (uint64_t word = 0; word < words; ++word) {
                for (uint64_t bits = ru[word]; bits != 0; bits &= bits - 1) {
                    const int32_t w = static_cast<int32_t>(
                        word * 64 + static_cast<uint64_t>(__builtin_ctzll(bits)));
                    int32_t given = 0;
                    for (; i < node->degree; ++i) {
                        const GraphLink *link = node->adjacency[i];
                        if (!follows(link, node)) continue;
                        const int32_t other = GraphLink_OtherEnd(link, node)->index;
                        if (other > w) break;
                        if (other == w) {
                            list[k++] = w;
                            ++given;
                        }
                    }
                    if (given == 0) list[k++] = w;
                }
            }
            return ZT_OK;
        }
        NodeList &more = added[u];
        std::sort(more.items, more.items + more.size);
        int32_t k = 0, j = 0;
        for (int32_t i = 0; i < node->degree; ++i) {
            const GraphLink *link = node->adjacency[i];
            if (!follows(link, node)) continue;
            const int32_t w = GraphLink_OtherEnd(link, node)->index;
            while (j < more.size && more.items[j] < w) list[k++] = more.items[j++];
            list[k++] = w;
        }
        while (j < more.size) list[k++] = more.items[j++];
        return ZT_OK;
    }

    // Whether bit rows would take no more memory than the closure graph will
    // hold anyway: the caller's links and those found so far.
    bool rowsAffordable(int64_t callerLinks) const {
        const uint64_t bytes = words * 8 * static_cast<uint64_t>(n);
        const uint64_t held = (static_cast<uint64_t>(callerLinks) + linkCount) * kClosureLinkBytes;
        return bytes <= std::max(kBitRowBytes, held);
    }

    // From the hash set to bit rows, in the middle of the run: every link of
    // the set gets its bit, and what only the set needed (the set, the
    // added links in the order found, the successor lists through them) is
    // freed.  Answers as the run would go on: the same tries, the same links.
    uint32_t toRows() {
        const uint64_t slots = static_cast<uint64_t>(n > 0 ? n : 1);
        rows = allocArray<uint64_t>(env, words * slots, true);
        if (rows == nullptr) return ZT_E_NOMEM;
        for (uint64_t i = 0; i < setCapacity; ++i) {
            if (set[i] == 0) continue;
            const uint64_t key = set[i] - 1;
            mark(static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xffffffffu));
        }
        poolFree(env, set);
        set = nullptr;
        setCapacity = setCount = 0;
        poolFree(env, links);
        links = nullptr;
        linkCapacity = 0;
        for (int32_t i = 0; i < n; ++i) {
            poolFree(env, added[i].items);
            added[i] = NodeList{nullptr, 0, added[i].capacity < 0 ? -1 : 0};
        }
        return ZT_OK;
    }

    // Once u has been the intermediate its predecessor and successor lists
    // are never read again: they are freed, and closed to further entries.
    void close(int32_t u) {
        for (NodeList *lists : {preds, added}) {
            poolFree(env, lists[u].items);
            lists[u] = NodeList{nullptr, 0, -1};
        }
    }

    // The tries of predecessor p through u, one by one in u's adjacency
    // order, while the count stays below the limit (stop 30 when it does not).
    uint32_t triesOneByOne(int32_t p, int32_t tries, uint64_t &count, double limit, int32_t &stop) {
        for (int32_t i = 0; i < tries; ++i) {
            ++count;
            if (static_cast<double>(count) >= limit) {
                stop = ZT_CLOSURE_STATUS_LINK_LIMIT;
                return ZT_OK;
            }
            const int32_t w = list[i];
            if (!has(p, w)) {
                const uint32_t st = add(p, w);
                if (st != ZT_OK) return st;
            }
        }
        return ZT_OK;
    }

    // All tries of p through u at once, from the bit rows: every successor of
    // u that p lacks, in ascending order, which is u's adjacency order.
    uint32_t triesByRows(int32_t u, int32_t p) {
        const uint64_t *ru = rowOf(u);
        const uint64_t *rp = rowOf(p);
        for (uint64_t k = 0; k < words; ++k) {
            uint64_t fresh = ru[k] & ~rp[k];
            while (fresh != 0) {
                const int32_t w =
                    static_cast<int32_t>(k * 64 + static_cast<uint64_t>(__builtin_ctzll(fresh)));
                fresh &= fresh - 1;
                const uint32_t st = add(p, w);
                if (st != ZT_OK) return st;
            }
        }
        return ZT_OK;
    }

    // Calls f(key) for every link added, in the order of the keys, from the
    // bit rows: every bit of row p that is no link of the caller's (on an
    // undirected graph only the bits from p on, the smaller end first).
    template <typename F>
    void forEachAddedInRows(Poll &poll, F &&f) const {
        for (int32_t p = 0; p < n; ++p) {
            if (poll.due(words)) return;
            const uint64_t *rp = rowOf(p);
            const GraphNode *node = Graph_GetNode(graph, p);
            int32_t i = 0;
            const uint64_t first = undirected ? static_cast<uint64_t>(p) >> 6 : 0;
            for (uint64_t word = first; word < words; ++word) {
                uint64_t bits = rp[word];
                if (undirected && word == first) bits &= ~uint64_t{0} << (p & 63);
                for (; bits != 0; bits &= bits - 1) {
                    const int32_t w = static_cast<int32_t>(
                        word * 64 + static_cast<uint64_t>(__builtin_ctzll(bits)));
                    bool given = false;
                    for (; i < node->degree; ++i) {
                        const GraphLink *link = node->adjacency[i];
                        if (!follows(link, node)) continue;
                        const int32_t other = GraphLink_OtherEnd(link, node)->index;
                        if (other > w) break;
                        given = given || other == w;
                    }
                    if (!given) f(pairKey(p, w));
                }
            }
        }
    }

    // Links in key order into the closure graph, in batches of the store.
    // The run adds no link the closure holds, so the store is told to take
    // them as they come: listed at both ends it would refuse p -> w where it
    // holds w -> p.  A link it does not take fails the run.
    static uint32_t addInOrder(Graph *closure, const uint64_t *ends, uint64_t count) {
        constexpr uint64_t kMost = uint64_t{1} << 31;
        GraphSpec *spec = closure->spec;
        const int32_t allowParallel = spec != nullptr ? spec->allowParallel : 0;
        if (spec != nullptr) spec->allowParallel = 1;
        uint32_t st = ZT_OK;
        for (uint64_t first = 0; st == ZT_OK && first < count; first += kMost)
            st = Graph_AppendLinks(closure, ends + first,
                                   static_cast<int64_t>(std::min(kMost, count - first)));
        if (spec != nullptr) spec->allowParallel = allowParallel;
        return st;
    }

    // Adds the links found to the closure graph, ordered by their ends so
    // that every one lands at the end of its adjacency arrays, in batches of
    // consecutive keys: adding a sorted run in parts leaves the graph adding
    // it whole would.  A stop that the poll reads between batches leaves the
    // graph with the batches added so far.
    uint32_t materialize(Graph *closure, Poll &poll) {
        if (linkCount == 0) return ZT_OK;
        const uint64_t batch = std::min<uint64_t>(
            linkCount, std::max<uint64_t>(uint64_t{1} << 16, 4 * static_cast<uint64_t>(n)));
        if (rows == nullptr) {
            std::sort(links, links + linkCount);
            uint32_t st = ZT_OK;
            for (uint64_t first = 0; st == ZT_OK && first < linkCount; first += batch) {
                if (poll.due(kLinkUnits * batch)) return ZT_OK;
                st = addInOrder(closure, links + first, std::min(batch, linkCount - first));
            }
            return st;
        }
        uint64_t *ends = allocArray<uint64_t>(env, batch, false);
        if (ends == nullptr) return ZT_E_NOMEM;
        uint64_t held = 0;
        uint32_t st = ZT_OK;
        forEachAddedInRows(poll, [&](uint64_t key) {
            if (st != ZT_OK || poll.stopped()) return;
            ends[held++] = key;
            if (held == batch) {
                if (!poll.due(kLinkUnits * batch)) st = addInOrder(closure, ends, held);
                held = 0;
            }
        });
        if (st == ZT_OK && held > 0 && !poll.stopped()) st = addInOrder(closure, ends, held);
        poolFree(env, ends);
        return st;
    }

    void release() {
        for (NodeList *lists : {preds, added}) {
            if (lists == nullptr) continue;
            for (int32_t i = 0; i < n; ++i) poolFree(env, lists[i].items);
            poolFree(env, lists);
        }
        poolFree(env, followed);
        poolFree(env, rows);
        poolFree(env, set);
        poolFree(env, links);
        poolFree(env, list);
    }
};

}  // namespace

// ---- options ------------------------------------------------------------------------------

// The Environment is not looked at: without one (or its pool) the
// allocation fails, answered in the status only.
constexpr OptionsRules kClosureOptionsRules{OptionsEnvCheck::None, OptionsNoMemory::Quiet};

ClosureOptions *ClosureOptions_Create(Environment *env, uint32_t *status) noexcept {
    return optionsCreate<ClosureOptions>(env, status, ClosureOptions_Reset, kClosureOptionsRules);
}

void ClosureOptions_Reset(ClosureOptions *options) noexcept {
    if (options == nullptr) return;
    options->logLevel = 1;
    options->linkLimit = kLargestDouble;
}

namespace {
double *doubleField(ClosureOptions *o, uint32_t id) {
    return id == ZT_CLOSURE_OPT_LINK_LIMIT ? &o->linkLimit : nullptr;
}
}  // namespace

uint32_t ClosureOptions_GetInt(const ClosureOptions *options, uint32_t id,
                               int32_t *value) noexcept {
    return optionsGet(options, id, value, logLevelField<ClosureOptions>);
}

uint32_t ClosureOptions_SetInt(ClosureOptions *options, uint32_t id, int32_t value) noexcept {
    return optionsSet(options, id, value, logLevelField<ClosureOptions>);
}

uint32_t ClosureOptions_GetDouble(const ClosureOptions *options, uint32_t id,
                                  double *value) noexcept {
    return optionsGet(options, id, value, doubleField);
}

uint32_t ClosureOptions_SetDouble(ClosureOptions *options, uint32_t id, double value) noexcept {
    return optionsSet(options, id, value, doubleField);
}

// ---- solve --------------------------------------------------------------------------------

ClosureResult *GraphClosure_Solve(Graph *graph, ClosureOptions *options,
                                  uint32_t *status) noexcept {
    if (graph == nullptr || options == nullptr || options->env == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Environment *env = options->env;
    const int32_t n = Graph_NodeCount(graph);
    const int32_t logLevel = options->logLevel;
    const double limit = options->linkLimit;
    const int32_t direction = Graph_Direction(graph);
    if (logWrites(logLevel, kLogSummary)) report<0x82fff385u>(env, ZT_SEV_NOTE);

    uint32_t st = ZT_OK;
    ClosureResult *result = nullptr;
    DegreeItem *order = nullptr;
    int32_t *inDegrees = nullptr;
    int32_t stop = ZT_CLOSURE_STATUS_DONE;
    Poll poll(kPhaseEvery, InterruptReading{env});
    Closure c{};
    c.env = env;
    c.graph = graph;
    c.n = n;
    c.undirected = direction == ZT_UNDIRECTED;

    RunTimer *timer = RunTimer_Create(env, &st);
    if (timer != nullptr) RunTimer_Start(timer);
    else st = ZT_E_NOMEM;

    const uint64_t slots = static_cast<uint64_t>(n > 0 ? n : 1);
    if (st == ZT_OK) {
        inDegrees = allocArray<int32_t>(env, slots, true);
        order = allocArray<DegreeItem>(env, slots, false);
        if (inDegrees == nullptr || order == nullptr) st = ZT_E_NOMEM;
    }
    bool faulty = false;  // a node whose degree its adjacency array cannot hold
    if (st == ZT_OK) {
        for (int32_t i = 0; i < n; ++i) {
            const GraphNode *node = Graph_GetNode(graph, i);
            const int32_t degree = node != nullptr ? GraphNode_Entries(node) : 0;
            faulty = faulty || degree < 0;
            order[i] = DegreeItem{degree, i};
        }
        if (!faulty) {
            Sort_QuickSort(order, static_cast<uint64_t>(n), sizeof(DegreeItem), compareDegrees);
            Graph_InDegrees(graph, inDegrees, 0, nullptr);
        }
        result = static_cast<ClosureResult *>(ztg::poolAlloc(env, sizeof(ClosureResult), true));
        if (result == nullptr) st = ZT_E_NOMEM;
    }
    if (st == ZT_OK) {
        result->env = env;
        result->status = ZT_STATUS_NOT_SOLVED;
        if (faulty) st = ZT_E_INVALID;
    }
    if (st == ZT_OK) {
        // The copy's own spec accepts self-loops: every node on a cycle gets one.
        // It is made in the instance's environment, so that the result does
        // not depend on the caller's graph pool.
        GraphSpec *spec = graph->spec;
        const int32_t rejectSelfLoops = spec != nullptr ? spec->rejectSelfLoops : 0;
        if (spec != nullptr) spec->rejectSelfLoops = 0;
        result->closure = Graph_CloneTo(graph, env, &st);
        if (spec != nullptr) spec->rejectSelfLoops = rejectSelfLoops;
    }

    const int64_t m = Graph_LinkCount(graph);
    uint64_t count = static_cast<uint64_t>(m);
    if (st == ZT_OK && static_cast<double>(count) >= limit) stop = ZT_CLOSURE_STATUS_LINK_LIMIT;
    if (st == ZT_OK && stop == ZT_CLOSURE_STATUS_DONE) {
        c.preds = allocArray<NodeList>(env, slots, true);
        c.added = allocArray<NodeList>(env, slots, true);
        c.followed = allocArray<int32_t>(env, slots, true);
        if (c.preds == nullptr || c.added == nullptr || c.followed == nullptr) st = ZT_E_NOMEM;
        for (int32_t i = 0; st == ZT_OK && i < n; ++i) {
            const int32_t capacity = inDegrees[i] > 0 ? inDegrees[i] : 1;
            c.preds[i].items = allocArray<int32_t>(env, static_cast<uint64_t>(capacity), false);
            c.preds[i].capacity = capacity;
            if (c.preds[i].items == nullptr) st = ZT_E_NOMEM;
        }
        c.words = (static_cast<uint64_t>(n) + 63) / 64;
        if (st == ZT_OK && c.words * 8 * static_cast<uint64_t>(n) <= kBitRowBytes) {
            c.rows = allocArray<uint64_t>(env, c.words * slots, true);
            if (c.rows == nullptr) st = ZT_E_NOMEM;
        }
        if (st == ZT_OK) {
            Graph_ForEachLink(graph, [&](const GraphLink *link) {
                if (st != ZT_OK || poll.due(kLinkUnits)) return;
                const int32_t t = link->tail->index, h = link->head->index;
                st = c.append(c.preds, h, t);
                if (st == ZT_OK && c.undirected) st = c.append(c.preds, t, h);
                if (st == ZT_OK) st = c.mark(t, h);
            });
        }
        // The entries the run follows, counted once; a node the table does
        // not hold, an entry without a link or with an end outside the graph
        // refuses the store.
        for (int32_t i = 0; st == ZT_OK && !poll.stopped() && i < n; ++i) {
            const GraphNode *node = Graph_GetNode(graph, i);
            if (poll.due(kLinkUnits *
                         (static_cast<uint64_t>(node != nullptr ? node->degree : 0) + 1)))
                break;
            if (node == nullptr) {
                st = ZT_E_INVALID;
                break;
            }
            int32_t k = 0;
            for (int32_t j = 0; j < node->degree && st == ZT_OK; ++j) {
                const GraphLink *link = node->adjacency[j];
                const GraphNode *other = link != nullptr ? GraphLink_OtherEnd(link, node) : nullptr;
                if (other == nullptr ||
                    static_cast<uint32_t>(other->index) >= static_cast<uint32_t>(n))
                    st = ZT_E_INVALID;
                else k += c.follows(link, node) ? 1 : 0;
            }
            c.followed[i] = k;
        }
        poolFree(env, inDegrees);
        inDegrees = nullptr;

        for (int32_t k = 0; st == ZT_OK && stop == ZT_CLOSURE_STATUS_DONE && k < n; ++k) {
            if (poll.now()) break;
            const int32_t u = order[k].index;
            // The lists of u and its successors cannot change while u is the
            // intermediate: every pair through u that would touch them exists.
            const int32_t tries = c.followed[u];
            if (tries == 0) {
                c.close(u);
                continue;
            }
            bool listed = false;
            const NodeList &preds = c.preds[u];
            for (int32_t i = 0; i < preds.size && st == ZT_OK; ++i) {
                // An intermediate with many predecessors and successors is
                // long work of its own.
                if (poll.due(static_cast<uint64_t>(tries))) break;
                const int32_t p = preds.items[i];
                // Past the size of bit rows from the start, the run takes
                // them once the closure found is large enough to pay for
                // them: each try is then a bit test again.
                if (c.rows == nullptr && c.rowsAffordable(m) && (st = c.toRows()) != ZT_OK) break;
                if (c.rows != nullptr &&
                    !(static_cast<double>(count + static_cast<uint64_t>(tries)) >= limit)) {
                    count += static_cast<uint64_t>(tries);
                    st = c.triesByRows(u, p);
                    continue;
                }
                if (!listed) {
                    if ((st = c.listSuccessors(u)) != ZT_OK) break;
                    listed = true;
                }
                st = c.triesOneByOne(p, tries, count, limit, stop);
                if (stop != ZT_CLOSURE_STATUS_DONE) break;
            }
            c.close(u);
            if (poll.stopped()) break;
        }
        // Stopped or not, the links found so far go into the closure graph,
        // until a stop is read there too.
        if (st == ZT_OK) st = c.materialize(result->closure, poll);
        if (st == ZT_OK && poll.stopped()) stop = ZT_CLOSURE_STATUS_INTERRUPTED;
    }
    if (st == ZT_OK && result != nullptr) result->status = stop;

    poolFree(env, order);
    poolFree(env, inDegrees);
    c.release();
    if (st != ZT_OK && result != nullptr) result->status = ZT_CLOSURE_STATUS_FAILED;
    if (result != nullptr && timer != nullptr) {
        result->cpuSeconds = RunTimer_CpuSeconds(timer);
        result->realSeconds = RunTimer_RealSeconds(timer);
    }
    if (logWrites(logLevel, kLogSummary)) {
        report<0x82fff386u>(env, ZT_SEV_NOTE, result != nullptr ? result->realSeconds : 0.0,
                            result != nullptr ? result->cpuSeconds : 0.0);
    }
    reportSummaryEnd(env, logLevel);
    RunTimer_Destroy(timer);
    setStatus(status, st);
    return result;
}

// ---- results ------------------------------------------------------------------------------

uint32_t ClosureResult_Destroy(ClosureResult *result) noexcept {
    if (result == nullptr) return ZT_OK;
    if (result->closure != nullptr) Graph_Destroy(result->closure);
    poolFree(result->env, result);
    return ZT_OK;
}

uint32_t ClosureResult_GetInt(const ClosureResult *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr || id != ZT_RES_STATUS) return ZT_E_INVALID;
    *value = result->status;
    return ZT_OK;
}

uint32_t ClosureResult_GetDouble(const ClosureResult *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    if (id == ZT_RES_CPU_SECONDS) *value = result->cpuSeconds;
    else if (id == ZT_RES_REAL_SECONDS) *value = result->realSeconds;
    else return ZT_E_INVALID;
    return ZT_OK;
}

uint64_t ClosureResult_GetCount(const ClosureResult *result, uint32_t id,
                                uint32_t *status) noexcept {
    if (result == nullptr || (id != ZT_CLOSURE_RES_TAILS && id != ZT_CLOSURE_RES_HEADS)) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    setStatus(status, ZT_OK);
    return result->closure != nullptr ? static_cast<uint64_t>(Graph_LinkCount(result->closure)) : 0;
}

uint32_t ClosureResult_GetIntArray(const ClosureResult *result, uint32_t id, uint64_t capacity,
                                   int32_t *buffer) noexcept {
    if (result == nullptr || (id != ZT_CLOSURE_RES_TAILS && id != ZT_CLOSURE_RES_HEADS))
        return ZT_E_INVALID;
    // Without a closure graph there are no ends to hand out.
    const Graph *g = result->closure;
    if (g == nullptr) return ZT_E_INVALID;
    const uint64_t links = static_cast<uint64_t>(Graph_LinkCount(g));
    if (capacity < links || (links > 0 && buffer == nullptr)) return ZT_E_INVALID;
    uint64_t k = 0;
    const bool tails = id == ZT_CLOSURE_RES_TAILS;
    Graph_ForEachLink(g, [&](const GraphLink *link) {
        if (k < links) buffer[k++] = tails ? link->tail->index : link->head->index;
    });
    return ZT_OK;
}

Graph *ClosureResult_GetGraph(const ClosureResult *result, uint32_t id, uint32_t *status) noexcept {
    if (result == nullptr || id != ZT_RES_CLOSURE_GRAPH) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    setStatus(status, ZT_OK);
    return result->closure;
}

// ---- the kind's row -----------------------------------------------------------------------

namespace {

constexpr KindOps makeRow() {
    KindOps row{};
    row.optionsCreate = RowOp<ClosureOptions_Create>{};
    row.optionsReset = RowOp<ClosureOptions_Reset>{};
    row.optionsFree = Options_Free;
    row.getInt = RowOp<ClosureOptions_GetInt>{};
    row.setInt = RowOp<ClosureOptions_SetInt>{};
    row.getDouble = RowOp<ClosureOptions_GetDouble>{};
    row.setDouble = RowOp<ClosureOptions_SetDouble>{};
    row.solve = RowOp<GraphClosure_Solve>{};
    row.resultFree = RowOp<ClosureResult_Destroy>{};
    row.getIntResult = RowOp<ClosureResult_GetInt>{};
    row.getDoubleResult = RowOp<ClosureResult_GetDouble>{};
    row.getCount = RowOp<ClosureResult_GetCount>{};
    row.getIntArray = RowOp<ClosureResult_GetIntArray>{};
    row.getHandle = RowOp<ClosureResult_GetGraph>{};
    return row;
}

}  // namespace

extern const KindOps kClosureKindOps;
constexpr KindOps kClosureKindOps = makeRow();

}  // namespace zt
