// A hand-built Environment on the stand-in host for the graph-model tests:
// a pool of its own, a recording journal, and helpers to build graphs in
// either link form.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_mem.h"
#include "host/zt_standin.h"
#include "tests/support/graph_builder.h"
#include "tests/support/journal_entries.h"
#include "zt_graph.h"

namespace graphtest {

enum class LinkForm { Array, List };

inline const char *formName(LinkForm f) { return f == LinkForm::Array ? "Array" : "List"; }

struct TestEnv {
    zthost::Host host;
    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    Environment env;

    TestEnv() {
        std::memset(&env, 0, sizeof env);
        env.pool = host.createPool("graph_test");
        env.journal = journal->journal();
    }
    ~TestEnv() {
        if (env.pool != nullptr) env.pool->Destroy(env.pool);
    }
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    uint64_t bytesHeld() {
        uint64_t held = 0, free = 0;
        env.pool->GetStats(env.pool, &held, &free);
        return held;
    }
    // Catalogue messages of one id recorded so far, and the trace lines.
    std::vector<zthost::Entry> messages(uint32_t id) const {
        return journaltest::messages(*journal, id);
    }
    std::vector<std::u16string> traceLines() const { return journaltest::traceLines(*journal); }
    GraphSpec *spec(int32_t direction = 0) {
        uint32_t st = 1;
        GraphSpec *s = GraphSpec_Create(&env, &st);
        if (st != 0) return nullptr;
        s->direction = direction;
        return s;
    }
};

using graphbuild::toListForm;

inline Graph *makeGraph(GraphSpec *spec, int32_t n, LinkForm form) {
    uint32_t st = 1;
    Graph *g = Graph_Create(spec, n, &st);
    if (st != 0 || g == nullptr) return nullptr;
    if (form == LinkForm::List && !toListForm(g)) {
        Graph_Destroy(g);
        return nullptr;
    }
    return g;
}

template <typename T>
T *linkAttr(Graph *g, GraphLink *link, int32_t id) {
    return static_cast<T *>(AttrLayout_Value(g->linkLayout, link->record, id));
}
template <typename T>
T *nodeAttr(Graph *g, int32_t node, int32_t id) {
    return static_cast<T *>(AttrLayout_Value(g->nodeLayout, g->nodes[node]->record, id));
}

// Links in creation order, through a walk of the test's own.
inline std::vector<GraphLink *> linksOf(const Graph *g) {
    std::vector<GraphLink *> out;
    Graph_ForEachLink(g, [&](GraphLink *l) { out.push_back(l); });
    return out;
}

inline std::vector<int32_t> neighbours(const Graph *g, int32_t i) {
    std::vector<int32_t> out;
    const GraphNode *node = Graph_GetNode(g, i);
    for (int32_t k = 0; k < GraphNode_Degree(node); ++k)
        out.push_back(GraphLink_OtherEnd(GraphNode_GetLink(node, k), node)->index);
    return out;
}

inline uint64_t bitsOf(double v) { return ztg::bitsOf(v); }

}  // namespace graphtest
