// The depth-first and breadth-first traversal engines: event order, stops,
// refusals, the direction rule and depth bounded only by memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "algorithms/components.h"
#include "algorithms/shortest_paths.h"
#include "algorithms/traversal.h"
#include "tests/support/algo_fixture.h"

using algotest::AlgoTest;
using algotest::GraphOptions;
using algotest::Link;

namespace {

// Records every event as text, e.g. "start 0", "tree 0-1", "back 2-0".
struct Recorder {
    // Events are kept in call order, so only() and whole-vector comparisons check the engines'
    // order as well as their content.
    std::vector<std::string> events;
    std::string stopOn;  // an event that answers stopAnswer
    // Tests set a value other than kVisitStop, such as 7, to check that the engine hands that
    // answer back as its return status.
    int32_t stopAnswer = kVisitStop;

    // Appends the event, then answers stopAnswer only when the text equals stopOn exactly; every
    // other event gets kVisitContinue, so the run goes on.
    int32_t note(std::string e) {
        events.push_back(e);
        return e == stopOn ? stopAnswer : kVisitContinue;
    }
    std::vector<std::string> only(const std::string &prefix) const {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a starts-with test, so only("finish") keeps "finish 2", "finish
        // 1", … in the order they were recorded.
        for (const auto &e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

// Names a link by its end nodes only ("tree 0-1"), so two parallel links between the same nodes
// give the same text; the indexed recorders below append the creation index to tell them apart.
std::string edge(const char *what, GraphNode *a, GraphNode *b) {
    return std::string(what) + " " + std::to_string(a->index) + "-" + std::to_string(b->index);
}
std::string vertex(const char *what, GraphNode *v) {
    return std::string(what) + " " + std::to_string(v->index);
}

// Each callback's last argument is the user pointer passed to the traversal, and it must be a
// Recorder; the lambdas capture nothing, so this cast is the only way they reach the recorder.
#define ZT_REC(u) (*static_cast<Recorder *>(u))
// Fills every depth-first callback the tests read, each writing one event and passing the
// recorder's answer back to the engine.
DfsVisitor recordingDfs() {
    DfsVisitor v{};
    v.InitializeVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("init", n));
    };
    v.StartVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("start", n));
    };
    v.DiscoverVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("discover", n));
    };
    v.FinishVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("finish", n));
    };
    v.ExamineEdge = [](Graph *, GraphLink *, GraphNode *a, GraphNode *b, void *u) {
        return ZT_REC(u).note(edge("examine", a, b));
    };
    v.TreeEdge = [](Graph *, GraphLink *, GraphNode *a, GraphNode *b, void *u) {
        return ZT_REC(u).note(edge("tree", a, b));
    };
    v.BackEdge = [](Graph *, GraphLink *, GraphNode *a, GraphNode *b, void *u) {
        return ZT_REC(u).note(edge("back", a, b));
    };
    return v;
}
// The breadth-first visitor has no start, edge-examine or back events; it records a vertex
// "examine n" and "nontree" links instead.
BfsVisitor recordingBfs() {
    BfsVisitor v{};
    v.InitializeVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("init", n));
    };
    v.DiscoverVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("discover", n));
    };
    v.ExamineVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("examine", n));
    };
    v.FinishVertex = [](Graph *, GraphNode *n, void *u) {
        return ZT_REC(u).note(vertex("finish", n));
    };
    v.TreeEdge = [](Graph *, GraphLink *, GraphNode *a, GraphNode *b, void *u) {
        return ZT_REC(u).note(edge("tree", a, b));
    };
    v.NonTreeEdge = [](Graph *, GraphLink *, GraphNode *a, GraphNode *b, void *u) {
        return ZT_REC(u).note(edge("nontree", a, b));
    };
    return v;
}
#undef ZT_REC

using Events = std::vector<std::string>;

// Both dfs and bfs are set in every option set built here, so the graph is prepared for all
// engines; the config is forwarded so LongTraversal can change host settings.
class Traversal : public AlgoTest {
protected:
    explicit Traversal(zthost::Config config = {}) : AlgoTest(config) {}
    GraphOptions directed(int32_t direction = ZT_DIRECTED_AT_TAIL) {
        GraphOptions o;
        o.direction = direction;
        o.dfs = true;
        o.bfs = true;
        return o;
    }
    GraphOptions undirected() {
        GraphOptions o;
        o.dfs = true;
        o.bfs = true;
        return o;
    }
    // A small random graph with parallel links and self-loops, direction
    // round % 3, prepared for both depth-first engines, with link colours
    // and link indices; its nodes in the store's block when round % 4 < 2.
    Graph *randomGraph(std::mt19937 &rng, int32_t round) {
        // round % 3 is used directly as the direction value, and GraphOptions compares it with
        // ZT_UNDIRECTED to choose the option set.
        const int32_t direction = round % 3;
        // rng() % 6 is 0..5, so n is 2..7 nodes.
        const int32_t n = 2 + static_cast<int32_t>(rng() % 6);
        std::vector<Link> links;
        // Between 0 and 11 links, each end drawn on its own: tail == head gives a self-loop and
        // repeated pairs give parallel links.
        for (int32_t k = 0, m = static_cast<int32_t>(rng() % 12); k < m; ++k)
            links.push_back({static_cast<int32_t>(rng() % static_cast<size_t>(n)),
                             static_cast<int32_t>(rng() % static_cast<size_t>(n))});
        GraphOptions o = direction == ZT_UNDIRECTED ? undirected() : directed(direction);
        GraphSpec *sp = spec(o);
        // Set on the spec before Graph_Create, so the graph is created with these requirements.
        sp->reqBiconnected = 1;
        sp->reqUndirectedComponents = 1;
        // Starts nonzero so that only a status Graph_Create sets to 0 counts as success; on
        // failure callers see nullptr and ASSERT_NE stops the round.
        uint32_t made = 1;
        Graph *g = Graph_Create(sp, n, &made);
        if (made != 0u) return nullptr;
        graphs.push_back(g);
        for (const Link &l : links) Graph_AddLink(g, l.tail, l.head, &made);
        // Rounds 2, 3, 6, 7, … clear the node block, e.g. round 6 gives 6 % 4 = 2 and drops the
        // block, while round 5 gives 1 and keeps it.
        if (round % 4 >= 2) {
            g->nodeBlock = nullptr;
            g->nodeBlockCount = 0;
        }
        return g;
    }
};

TEST_F(Traversal, DirectedCycleGivesTreeEdgesOneBackEdgeAndFinishOrder) {
    // The same expectations with array adjacency and with a link list, so event order must not
    // depend on how links are stored.
    for (bool list : {false, true}) {
        GraphOptions o = directed();
        o.linkList = list;
        Graph *g = build(o, 3, {{0, 1}, {1, 2}, {2, 0}});
        DfsVisitor v = recordingDfs();
        Recorder r;
        ASSERT_EQ(GraphDFS_Traverse(g, &v, &r), 0u);
        // Trace: root 0, tree 0-1, tree 1-2, then 2->0 reaches grey 0 and is a back link; finishes
        // come in reverse discovery order.
        EXPECT_EQ(r.only("start"), Events({"start 0"}));
        EXPECT_EQ(r.only("tree"), Events({"tree 0-1", "tree 1-2"}));
        EXPECT_EQ(r.only("back"), Events({"back 2-0"}));
        EXPECT_EQ(r.only("finish"), Events({"finish 2", "finish 1", "finish 0"}));
        // Each node gets one init event before any root is started.
        EXPECT_EQ(r.only("init").size(), 3u);
        // Every node is black afterwards.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(GraphNode_GetInt(g->nodes[i], g, ZT_NATTR_COLOUR, -1), kTraversalBlack);
    }
}

// Each of the 3 links is examined from both ends (6 events), but only 2 become tree links and 1 a
// back link: a tree link seen again from its child is not reported as back.
TEST_F(Traversal, UndirectedTriangleUsesEachLinkOnce) {
    Graph *g = build(undirected(), 3, {{0, 1}, {1, 2}, {2, 0}});
    DfsVisitor v = recordingDfs();
    Recorder r;
    ASSERT_EQ(GraphUDFS_Traverse(g, &v, &r), 0u);
    EXPECT_EQ(r.only("tree").size(), 2u);
    EXPECT_EQ(r.only("back").size(), 1u);
    EXPECT_EQ(r.only("examine").size(), 6u);
    EXPECT_EQ(r.only("finish").size(), 3u);
}

// Two components {0,1} and {2,3}: a full run starts roots 0 and 2, and TraverseFrom(3) starts at 3
// and then wraps to 0.
TEST_F(Traversal, UndirectedRootsFollowTheStartNode) {
    Graph *g = build(undirected(), 4, {{0, 1}, {2, 3}});
    DfsVisitor v = recordingDfs();
    Recorder all;
    ASSERT_EQ(GraphUDFS_Traverse(g, &v, &all), 0u);
    EXPECT_EQ(all.only("start"), Events({"start 0", "start 2"}));
    Recorder from3;
    ASSERT_EQ(GraphUDFS_TraverseFrom(g, &v, 3, &from3), 0u);
    EXPECT_EQ(from3.only("start"), Events({"start 3", "start 0"}));
    Recorder bad;
    // Index 4 equals the node count, one past the last node; it is refused with ZT_E_INVALID
    // before any callback runs.
    EXPECT_EQ(GraphUDFS_TraverseFrom(g, &v, 4, &bad), ZT_E_INVALID);
    EXPECT_TRUE(bad.events.empty());
}

// Answering kVisitStop ends the run with status 0 and no further events; back 2-0 comes before any
// finish, so no node finishes.
TEST_F(Traversal, CallbackAnswersStopTheTraversal) {
    Graph *g = build(directed(), 3, {{0, 1}, {1, 2}, {2, 0}});
    DfsVisitor v = recordingDfs();
    Recorder stop;
    stop.stopOn = "back 2-0";
    EXPECT_EQ(GraphDFS_Traverse(g, &v, &stop), 0u);
    EXPECT_EQ(stop.events.back(), "back 2-0");
    EXPECT_TRUE(stop.only("finish").empty());

    // Any other nonzero answer, here 7, ends the run and becomes the return status.
    Recorder fail;
    fail.stopOn = "tree 1-2";
    fail.stopAnswer = 7;
    EXPECT_EQ(GraphDFS_Traverse(g, &v, &fail), 7u);
    EXPECT_EQ(fail.events.back(), "tree 1-2");

    // Breadth-first from node 0 on the cycle: node 1 is finished before node 2 is examined, so
    // stopping at "finish 1" leaves "examine 2" unseen.
    BfsVisitor b = recordingBfs();
    Recorder bfsStop;
    bfsStop.stopOn = "finish 1";
    // Arguments after the environment are source, queue, colour array, predecessor array and user
    // pointer; null arrays and queue are accepted.
    EXPECT_EQ(GraphBFS_Traverse(g, &b, &graphEnv, 0, nullptr, nullptr, nullptr, &bfsStop), 0u);
    EXPECT_EQ(bfsStop.events.back(), "finish 1");
    EXPECT_TRUE(bfsStop.only("examine 2").size() == 0u);
}

// From source 1 on 0->1->2, node 0 is unreachable.
TEST_F(Traversal, BreadthFirstFromOneSourceWritesOnlyDiscoveredPredecessors) {
    Graph *g = build(directed(), 3, {{0, 1}, {1, 2}});
    BfsVisitor v = recordingBfs();
    Recorder r;
    std::vector<int32_t> colours(3, 99), pred(3, -7);
    ASSERT_EQ(GraphBFS_Traverse(g, &v, &graphEnv, 1, nullptr, colours.data(), pred.data(), &r), 0u);
    // Every colour is rewritten (99 becomes white for node 0), while predecessors are written only
    // for nodes discovered from another node: the source and node 0 keep -7.
    EXPECT_EQ(colours, (std::vector<int32_t>{kTraversalWhite, kTraversalBlack, kTraversalBlack}));
    EXPECT_EQ(pred, (std::vector<int32_t>{-7, -7, 1}));
    EXPECT_EQ(r.only("discover"), Events({"discover 1", "discover 2"}));
    EXPECT_EQ(r.only("tree"), Events({"tree 1-2"}));
    // A caller's queue is reset and used; a null visitor is allowed.
    uint32_t st = 1;
    // A caller-supplied queue holding a stale null entry: the traversal resets it, uses it, and
    // leaves it empty (size 0).
    Queue *q = Queue_Create(&graphEnv, 1, &st);
    ASSERT_EQ(st, 0u);
    Queue_Push(q, nullptr);
    // Reuses the arrays from the run above; from source 0, node 1 now gets predecessor 0 and node
    // 2 keeps 1. A null visitor and null user pointer are allowed for the breadth-first engine.
    EXPECT_EQ(GraphBFS_Traverse(g, nullptr, &graphEnv, 0, q, colours.data(), pred.data(), nullptr),
              0u);
    EXPECT_EQ(pred, (std::vector<int32_t>{-7, 0, 1}));
    EXPECT_EQ(q->size, 0);
    Stack_Destroy(q);
}

TEST_F(Traversal, SourceOutsideTheGraphTouchesNothing) {
    Graph *g = build(directed(), 3, {{0, 1}});
    BfsVisitor v = recordingBfs();
    Recorder r;
    std::vector<int32_t> colours(3, 99), pred(3, -7);
    // Sources below 0 and at or past the node count are all refused before initialisation: no
    // events, and the colours keep 99.
    for (int32_t source : {-1, 3, -1234}) {
        EXPECT_EQ(
            GraphBFS_Traverse(g, &v, &graphEnv, source, nullptr, colours.data(), pred.data(), &r),
            ZT_E_INVALID);
    }
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(colours, (std::vector<int32_t>(3, 99)));
    // A graph with no nodes has no valid source, so 0 is refused too.
    Graph *empty = build(directed(), 0, {});
    EXPECT_EQ(GraphBFS_Traverse(empty, &v, &graphEnv, 0, nullptr, nullptr, nullptr, &r),
              ZT_E_INVALID);
}

// Options without dfs or bfs leave the graph unprepared; all three engines refuse it with
// ZT_E_NOTPREPARED before any callback.
TEST_F(Traversal, GraphsNotPreparedAreRefusedBeforeAnyCallback) {
    GraphOptions plain;
    plain.direction = ZT_DIRECTED_AT_TAIL;
    Graph *g = build(plain, 2, {{0, 1}});
    DfsVisitor d = recordingDfs();
    BfsVisitor b = recordingBfs();
    Recorder r;
    EXPECT_EQ(GraphDFS_Traverse(g, &d, &r), ZT_E_NOTPREPARED);
    EXPECT_EQ(GraphUDFS_Traverse(g, &d, &r), ZT_E_NOTPREPARED);
    // The breadth-first engine is given the environment of a fresh shortest-path instance, so its
    // refusal goes to that journal and not the graph's.
    EXPECT_EQ(GraphBFS_Traverse(g, &b, envOf(create(ZT_KIND_SHORTPATH)), 0, nullptr, nullptr,
                                nullptr, &r),
              ZT_E_NOTPREPARED);
    EXPECT_TRUE(r.events.empty());
    // A null depth-first visitor is ZT_E_INVALID; the loop below shows it adds nothing to the
    // graph's journal, whose two entries are both NOTPREPARED refusals.
    EXPECT_EQ(GraphDFS_Traverse(g, nullptr, &r), ZT_E_INVALID);

    // The depth-first engines report to the graph's journal, the
    // breadth-first one to the journal of the environment it is given.
    std::vector<std::pair<std::u16string, std::u16string>> graphTexts;
    // Argument 0 names the preparation the engine lacks and argument 1 the entry point that
    // refused.
    for (const auto &e : graphJournal->entries()) {
        ASSERT_EQ(e.id, ZT_E_NOTPREPARED);
        graphTexts.emplace_back(e.args.at(0).text, e.args.at(1).text);
    }
    EXPECT_EQ(graphTexts, (std::vector<std::pair<std::u16string, std::u16string>>{
                              {u"GraphDFS_Init", u"GraphDFS_Traverse"},
                              {u"GraphUDFS_Init", u"GraphUDFS_Traverse"}}));
    auto bfs = messages(ZT_E_NOTPREPARED);
    ASSERT_EQ(bfs.size(), 1u);
    EXPECT_EQ(bfs[0].severity, ZT_SEV_ERROR);
    EXPECT_EQ(bfs[0].args.at(0).text, u"GraphBFS_Init");
    EXPECT_EQ(bfs[0].args.at(1).text, u"GraphBFS_Traverse");
}

// On a graph listed at both ends, the directed engines follow a link from
// its tail only: 2 -> 1 is not walked from 1, and 1 -> 0 not from 0.
TEST_F(Traversal, LinksListedAtBothEndsAreFollowedFromTheirTailOnly) {
    // Links 0->1, 2->1 and 1->0, listed at both ends. From 0: 0->1 is a tree link; at 1 only 1->0
    // is followed and meets grey 0 (back). Root 2 follows 2->1 to black 1, so it only examines it.
    Graph *g = build(directed(ZT_DIRECTED_AT_BOTH), 3, {{0, 1}, {2, 1}, {1, 0}});
    DfsVisitor d = recordingDfs();
    Recorder r;
    ASSERT_EQ(GraphDFS_Traverse(g, &d, &r), 0u);
    EXPECT_EQ(r.only("start"), Events({"start 0", "start 2"}));
    EXPECT_EQ(r.only("tree"), Events({"tree 0-1"}));
    EXPECT_EQ(r.only("back"), Events({"back 1-0"}));
    EXPECT_EQ(r.only("examine"), Events({"examine 0-1", "examine 1-0", "examine 2-1"}));

    BfsVisitor b = recordingBfs();
    Recorder rb;
    std::vector<int32_t> colours(3);
    // From 1 only 1->0 is followed, so 0 is reached and 2, which would need 2->1 walked from its
    // head, stays white.
    ASSERT_EQ(GraphBFS_Traverse(g, &b, &graphEnv, 1, nullptr, colours.data(), nullptr, &rb), 0u);
    EXPECT_EQ(colours, (std::vector<int32_t>{kTraversalBlack, kTraversalBlack, kTraversalWhite}));

    // The undirected engine walks every listed entry whatever the direction.
    GraphOptions o = directed(ZT_DIRECTED_AT_BOTH);
    o.direction = ZT_DIRECTED_AT_BOTH;
    GraphSpec *s = spec(o);
    s->reqUndirectedComponents = 1;
    uint32_t st = 1;
    Graph *u = Graph_Create(s, 3, &st);
    graphs.push_back(u);
    Graph_AddLink(u, 2, 1, &st);
    Graph_AddLink(u, 1, 0, &st);
    Recorder ru;
    ASSERT_EQ(GraphUDFS_Traverse(u, &d, &ru), 0u);
    EXPECT_EQ(ru.only("start"), Events({"start 0"}));
}

// A textbook recursive depth-first search of the same rules, the oracle of
// the engines' event order on graphs with parallel links and self-loops.
// Events name links by creation index, so that parallel links differ.
struct ReferenceDfs {
    // The graph the engines run on, so adjacency order and link indices are the same for both.
    Graph *g;
    bool undirected;  // each link used once
    // Per-node colour, and per-link use marks indexed by creation index; the marks are read only
    // in undirected mode.
    std::vector<int32_t> colour;
    std::vector<int32_t> linkColour;
    Events events;

    // Same text as the engines' recorders, with " #" and the link's creation index added.
    std::string linkEvent(const char *what, GraphLink *l, GraphNode *a, GraphNode *b) {
        return edge(what, a, b) + " #" + std::to_string(GraphLink_Index(l, g));
    }
    void visit(GraphNode *u) {
        // Walks u's adjacency in stored order; an engine that reorders links fails the comparison.
        for (int32_t k = 0; k < u->degree; ++k) {
            GraphLink *l = u->adjacency[k];
            // Directed mode skips links Traversal_Follows rejects for u under the graph's
            // direction; undirected mode walks every entry.
            if (!undirected && !Traversal_Follows(Graph_Direction(g), l, u)) continue;
            GraphNode *v = GraphLink_OtherEnd(l, u);
            const int32_t c = colour[static_cast<size_t>(v->index)];
            // was records whether the link was already used from its other end; each examine marks
            // it used.
            int32_t was = 0;
            if (undirected) {
                was = linkColour[static_cast<size_t>(GraphLink_Index(l, g))];
                linkColour[static_cast<size_t>(GraphLink_Index(l, g))] = kTraversalBlack;
            }
            events.push_back(linkEvent("examine", l, u, v));
            // A white target gives tree, then discover, then a recursive visit, in that order.
            if (c == kTraversalWhite) {
                events.push_back(linkEvent("tree", l, u, v));
                colour[static_cast<size_t>(v->index)] = kTraversalGrey;
                events.push_back(vertex("discover", v));
                visit(v);
            } else if (c == kTraversalGrey && was == 0) {
                events.push_back(linkEvent("back", l, u, v));
            }
        }
        colour[static_cast<size_t>(u->index)] = kTraversalBlack;
        events.push_back(vertex("finish", u));
    }
    // Emits every init first, then tries roots start, start+1, … mod n; e.g. n = 4, start = 3
    // tries 3, 0, 1, 2, skipping any that are no longer white.
    Events run(int32_t start) {
        const int32_t n = g->nodeCount;
        colour.assign(static_cast<size_t>(n), kTraversalWhite);
        // Link marks are cleared at the start of the run.
        linkColour.assign(static_cast<size_t>(g->linkCount), 0);
        for (int32_t i = 0; i < n; ++i) events.push_back(vertex("init", g->nodes[i]));
        for (int32_t r = 0; r < n; ++r) {
            GraphNode *root = g->nodes[(start + r) % n];
            if (colour[static_cast<size_t>(root->index)] != kTraversalWhite) continue;
            events.push_back(vertex("start", root));
            colour[static_cast<size_t>(root->index)] = kTraversalGrey;
            events.push_back(vertex("discover", root));
            visit(root);
        }
        return events;
    }
};

// Stops at one event (by its place in the run) and records every event,
// links by creation index.
struct IndexedRecorder {
    // stopAt is the 0-based place of the event that answers kVisitStop; a value equal to the full
    // event count never stops the run.
    Graph *g;
    size_t stopAt;
    Events events;
    int32_t note(std::string e) {
        events.push_back(std::move(e));
        return events.size() == stopAt + 1 ? kVisitStop : kVisitContinue;
    }
};

IndexedRecorder &indexed(void *u) { return *static_cast<IndexedRecorder *>(u); }
// Formats links exactly as ReferenceDfs::linkEvent does, so the two event lists compare directly.
int32_t noteLink(void *u, const char *what, GraphLink *l, GraphNode *a, GraphNode *b) {
    IndexedRecorder &r = indexed(u);
    return r.note(edge(what, a, b) + " #" + std::to_string(GraphLink_Index(l, r.g)));
}

DfsVisitor indexedDfs() {
    DfsVisitor v{};
    v.InitializeVertex = [](Graph *, GraphNode *n, void *u) {
        return indexed(u).note(vertex("init", n));
    };
    v.StartVertex = [](Graph *, GraphNode *n, void *u) {
        return indexed(u).note(vertex("start", n));
    };
    v.DiscoverVertex = [](Graph *, GraphNode *n, void *u) {
        return indexed(u).note(vertex("discover", n));
    };
    v.FinishVertex = [](Graph *, GraphNode *n, void *u) {
        return indexed(u).note(vertex("finish", n));
    };
    v.ExamineEdge = [](Graph *, GraphLink *l, GraphNode *a, GraphNode *b, void *u) {
        return noteLink(u, "examine", l, a, b);
    };
    v.TreeEdge = [](Graph *, GraphLink *l, GraphNode *a, GraphNode *b, void *u) {
        return noteLink(u, "tree", l, a, b);
    };
    v.BackEdge = [](Graph *, GraphLink *l, GraphNode *a, GraphNode *b, void *u) {
        return noteLink(u, "back", l, a, b);
    };
    return v;
}

// The colours the graph holds after a run stopped once the events seen were
// done: a node's white once initialised, grey once discovered, black once
// finished (before its initialisation, the mark it had); a link's 0 once
// the first tree starts, 2 once examined (the mark it had before).
void expectColoursOf(Graph *g, const Events &seen, bool linkColours, int32_t nodeMark,
                     int32_t linkMark) {
    // Starts from the marks the test wrote before the run, so a node or link the engine never
    // touched must still hold them.
    std::vector<int32_t> node(static_cast<size_t>(g->nodeCount), nodeMark);
    std::vector<int32_t> link(static_cast<size_t>(g->linkCount), linkMark);
    bool begun = false;
    for (const std::string &e : seen) {
        const auto space = e.find(' ');
        const std::string what = e.substr(0, space);
        // stoi reads the leading number after the event word: the node for vertex events, and for
        // link events the tail, which is unused.
        const int32_t first = std::stoi(e.substr(space + 1));
        if (what == "init") node[static_cast<size_t>(first)] = kTraversalWhite;
        // All link colours become 0 only at the first start, and only when link colours are
        // checked.
        if (what == "start" && !begun && linkColours) link.assign(link.size(), 0);
        if (what == "start") begun = true;
        if (what == "discover") node[static_cast<size_t>(first)] = kTraversalGrey;
        if (what == "finish") node[static_cast<size_t>(first)] = kTraversalBlack;
        if (what == "examine" && linkColours)
            link[static_cast<size_t>(std::stoll(e.substr(e.find('#') + 1)))] = kTraversalBlack;
    }
    for (int32_t i = 0; i < g->nodeCount; ++i)
        EXPECT_EQ(GraphNode_GetInt(g->nodes[i], g, ZT_NATTR_COLOUR, -1),
                  node[static_cast<size_t>(i)])
            << "node " << i;
    // The directed engine's runs pass false, so link colours are not checked for them.
    if (!linkColours) return;
    for (int64_t k = 0; k < g->linkCount; ++k)
        EXPECT_EQ(GraphLink_GetInt(g->links[k], g, ZT_LATTR_COLOUR, -1),
                  link[static_cast<size_t>(k)])
            << "link " << k;
}

// Random graphs with parallel links and self-loops, in every direction, with
// the nodes in the store's block and without it: the event order matches
// the textbook search, and a run stopped at any event leaves the colours that
// its events so far imply.
TEST_F(Traversal, EventsAndColoursMatchARecursiveSearch) {
    // A fixed seed keeps the 24 rounds the same on every run.
    std::mt19937 rng(5);
    for (int32_t round = 0; round < 24; ++round) {
        const int32_t direction = round % 3;
        // Even rounds whose direction is not ZT_DIRECTED_AT_TAIL use the undirected engine; all
        // other rounds use the directed engine from node 0.
        const bool undirectedEngine = direction != ZT_DIRECTED_AT_TAIL && round % 2 == 0;
        Graph *g = randomGraph(rng, round);
        ASSERT_NE(g, nullptr);
        const int32_t n = g->nodeCount;
        // Only the undirected engine takes a start node, drawn at random here.
        const int32_t start =
            undirectedEngine ? static_cast<int32_t>(rng() % static_cast<size_t>(n)) : 0;
        ReferenceDfs ref{g, undirectedEngine, {}, {}, {}};
        const Events expected = ref.run(start);
        const DfsVisitor v = indexedDfs();
        // Stops at every event in turn, plus one past the end, which is a full run.
        for (size_t stop = 0; stop <= expected.size(); ++stop) {
            SCOPED_TRACE("round " + std::to_string(round) + ", stop at " + std::to_string(stop));
            // Marks 7 and 5 differ from every traversal colour, so the check can tell written
            // colours from untouched ones.
            for (int32_t i = 0; i < n; ++i) GraphNode_SetInt(g->nodes[i], g, ZT_NATTR_COLOUR, 7);
            for (int64_t k = 0; k < g->linkCount; ++k)
                GraphLink_SetInt(g->links[k], g, ZT_LATTR_COLOUR, 5);
            IndexedRecorder r{g, stop, {}};
            // Stopping with kVisitStop returns 0, the same as a completed run.
            const uint32_t st = undirectedEngine ? GraphUDFS_TraverseFrom(g, &v, start, &r)
                                                 : GraphDFS_Traverse(g, &v, &r);
            ASSERT_EQ(st, 0u);
            // A run stopped at event k shows k+1 events; the full run shows all of them.
            const size_t seen = std::min(stop + 1, expected.size());
            ASSERT_EQ(r.events,
                      Events(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(seen)));
            expectColoursOf(g, r.events, undirectedEngine, 7, 5);
        }
    }
}

// Records the compact walk's events as the recorders above name them, links
// by creation index, and ends the walk with status 9 at one event.
struct CompactRecorder {
    // Kept so that ends() can map a compact edge position to the creation index the reference
    // uses.
    const CompactAdjacency &a;
    size_t stopAt;
    Events events;
    uint32_t note(std::string e) {
        events.push_back(std::move(e));
        // Answers 9 at the event whose 0-based place is stopAt; the walk must return that 9 as its
        // status.
        return events.size() == stopAt + 1 ? 9u : 0u;
    }
    std::string ends(int32_t u, int32_t v, int64_t e) const {
        return std::to_string(u) + "-" + std::to_string(v) + " #" + std::to_string(a.linkIndex[e]);
    }
    // Takes an edge position and a node and does nothing.
    void prefetch(int64_t, int32_t) const {}
    // No init or examine events: the walk reports only these five.
    uint32_t start(int32_t r) { return note("start " + std::to_string(r)); }
    uint32_t discover(int32_t v) { return note("discover " + std::to_string(v)); }
    uint32_t finish(int32_t v) { return note("finish " + std::to_string(v)); }
    uint32_t tree(int32_t u, int32_t v, int64_t e) { return note("tree " + ends(u, v, e)); }
    uint32_t back(int32_t u, int32_t v, int64_t e) { return note("back " + ends(u, v, e)); }
};

// The walk on the compact copy gives the directed engine's events in its
// order (the textbook search's, without the examine and init events), stops
// at any event with the walker's answer, and leaves the node colours its
// events imply.
TEST_F(Traversal, CompactWalkMatchesTheDirectedEngine) {
    std::mt19937 rng(11);
    for (int32_t round = 0; round < 24; ++round) {
        Graph *g = randomGraph(rng, round);
        ASSERT_NE(g, nullptr);
        // Directed reference from node 0, with examine and init events removed, since the walk
        // reports neither.
        ReferenceDfs ref{g, false, {}, {}, {}};
        Events expected;
        for (const std::string &e : ref.run(0))
            if (e.rfind("examine", 0) != 0 && e.rfind("init", 0) != 0) expected.push_back(e);
        for (size_t stop = 0; stop <= expected.size(); ++stop) {
            SCOPED_TRACE("round " + std::to_string(round) + ", stop at " + std::to_string(stop));
            // Only node colours are marked; the walk's link colours are not checked.
            for (int32_t i = 0; i < g->nodeCount; ++i)
                GraphNode_SetInt(g->nodes[i], g, ZT_NATTR_COLOUR, 7);
            CompactAdjacency a;
            // DirectedWithIndices fills linkIndex, so edges print the same creation index as the
            // reference.
            ASSERT_EQ(CompactAdjacency_Make(g, CompactRules::DirectedWithIndices, &a), 0u);
            CompactRecorder r{a, stop, {}};
            const uint32_t st = CompactAdjacency_Walk(a, r);
            // The walk's colours are checked only after they are copied back into the graph.
            CompactAdjacency_PublishColours(g, a);
            // 9 when stopped early; 0 when stop equals the event count and the walk completes.
            EXPECT_EQ(st, stop < expected.size() ? 9u : 0u);
            const size_t seen = std::min(stop + 1, expected.size());
            ASSERT_EQ(r.events,
                      Events(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(seen)));
            // expectColoursOf turns a node white only on an init event, so every node gets one;
            // their order does not matter.
            Events withInit = r.events;
            for (int32_t i = 0; i < g->nodeCount; ++i)
                withInit.insert(withInit.begin(), "init " + std::to_string(i));
            expectColoursOf(g, withInit, false, 7, 0);
        }
    }
}

// The copy refuses what the directed engine refuses, and a creation index
// outside the link count where it is asked for.
TEST_F(Traversal, CompactCopyRefusals) {
    GraphOptions plain;
    plain.direction = ZT_DIRECTED_AT_TAIL;
    Graph *unprepared = build(plain, 2, {{0, 1}});
    CompactAdjacency none;
    // Same refusal and the same journal entry as the directed engine.
    EXPECT_EQ(CompactAdjacency_Make(unprepared, CompactRules::Directed, &none), ZT_E_NOTPREPARED);
    ASSERT_EQ(graphJournal->entries().size(), 1u);
    EXPECT_EQ(graphJournal->entries()[0].args.at(0).text, u"GraphDFS_Init");

    std::mt19937 rng(3);
    Graph *g = randomGraph(rng, 1);
    ASSERT_NE(g, nullptr);
    // A new link 0-1, then linkCount, one past the last valid creation index, is written into its
    // stored index value.
    Graph_AddLink(g, 0, 1, nullptr);
    const int64_t last = g->linkCount - 1;
    auto *index =
        static_cast<int64_t *>(AttrLayout_Value(g->linkLayout, g->links[last]->record, 120));
    *index = g->linkCount;
    CompactAdjacency withIndices, without;
    // Only the rules that copy indices read that value, so only they refuse.
    EXPECT_EQ(CompactAdjacency_Make(g, CompactRules::DirectedWithIndices, &withIndices),
              ZT_E_INVALID);
    EXPECT_EQ(CompactAdjacency_Make(g, CompactRules::Directed, &without), 0u);
    *index = last;
    GraphLink *taken = g->nodes[0]->adjacency[0];
    g->nodes[0]->adjacency[0] = nullptr;
    CompactAdjacency missing;
    EXPECT_EQ(CompactAdjacency_Make(g, CompactRules::Directed, &missing), ZT_E_INVALID);
    g->nodes[0]->adjacency[0] = taken;
}

// Deep searches run on the engines' own stacks, not the call stack.  The
// host skips poisoning fresh memory here: these graphs are large.
class LongTraversal : public Traversal {
protected:
    // Turns off poisoning of fresh memory so the large graphs stay quick to build.
    static zthost::Config quick() {
        zthost::Config c;
        c.poisonUnzeroed = false;
        return c;
    }
    LongTraversal() : Traversal(quick()) {}
};

TEST_F(LongTraversal, LongPathsDoNotOverflow) {
    // The path is one descent kLongPath deep, which the engines must hold on their own stacks.
    const int32_t n = algotest::kLongPath;
    // Links i -> i+1 and no self-loops; adding stops at the first nonzero status, which EXPECT_EQ
    // then reports.
    auto pathGraph = [&](GraphOptions o, int32_t nodes) {
        o.selfLoops = false;
        Graph *g = build(o, nodes, {});
        uint32_t st = 0;
        for (int32_t i = 0; i + 1 < nodes && st == 0; ++i) Graph_AddLink(g, i, i + 1, &st);
        EXPECT_EQ(st, 0u);
        return g;
    };
    GraphOptions longOptions = directed();
    longOptions.components = true;
    Graph *g = pathGraph(longOptions, n);
    // Counts finish events and records the first node to finish.
    struct Depth {
        int32_t finished = 0;
        int32_t firstFinished = -1;
    } depth;
    DfsVisitor d{};
    d.FinishVertex = [](Graph *, GraphNode *v, void *u) {
        auto *s = static_cast<Depth *>(u);
        // The post-increment tests the old count, so only the first finish sets firstFinished; on
        // a path 0 -> … -> n-1 that is n-1, showing the whole path was one descent.
        if (s->finished++ == 0) s->firstFinished = v->index;
        return kVisitContinue;
    };
    ASSERT_EQ(GraphDFS_Traverse(g, &d, &depth), 0u);
    EXPECT_EQ(depth.finished, n);
    EXPECT_EQ(depth.firstFinished, n - 1);
    std::vector<int32_t> pred(static_cast<size_t>(n), -1);
    // The last node's predecessor is n-2, so the search ran the full length.
    ASSERT_EQ(GraphBFS_Traverse(g, nullptr, &graphEnv, 0, nullptr, nullptr, pred.data(), nullptr),
              0u);
    EXPECT_EQ(pred[static_cast<size_t>(n) - 1], n - 2);
    // The solvers built on the engines: strongly connected components (one
    // per node, the last node completing first) and hop counts.
    Instance *comps = create(ZT_KIND_CONCOMP);
    ASSERT_EQ(slots().solve(comps, g), 0u);
    EXPECT_EQ(intResult(comps, ZT_RES_STATUS), 0);
    EXPECT_EQ(intResult(comps, ZT_RES_COUNT1), n);
    const auto *labels = static_cast<ConCompResult *>(comps->result)->component;
    EXPECT_EQ(labels[0], n - 1);
    EXPECT_EQ(labels[n - 1], 0);
    // Hop counts from node 0 with weights off: the last node is n-1 hops away.
    Instance *hops = create(ZT_KIND_SHORTPATH);
    setInt(hops, ZT_SP_OPT_USE_WEIGHTS, 0);
    setInt(hops, ZT_SP_OPT_SOURCE, 0);
    ASSERT_EQ(slots().solve(hops, g), 0u);
    EXPECT_EQ(intResult(hops, ZT_RES_STATUS), 0);
    EXPECT_EQ(static_cast<ShortPathResult *>(hops->result)->distances[n - 1], n - 1.0);
    // Destroyed here and popped from graphs so the large graph is not kept while the second one is
    // built.
    Graph_Destroy(g);
    graphs.pop_back();

    // The undirected engine on a path a tenth as long (it keeps more per link).
    const int32_t m = n / 10;
    Graph *ug = pathGraph(undirected(), m);
    Depth udepth;
    // Reuses the finish-only visitor with a fresh counter.
    ASSERT_EQ(GraphUDFS_Traverse(ug, &d, &udepth), 0u);
    EXPECT_EQ(udepth.finished, m);
    EXPECT_EQ(udepth.firstFinished, m - 1);
}

}  // namespace
