// The fixtures of the tests that drive the module through its entry slots.
// ExtensionFixture: a stand-in host, its toolkit stored as the module's, and
// an extension made by the factory.  KindFixture adds what a kind's tests
// share: instances with a recording journal (one of the fixture's kind made
// at set-up), graphs built in a host-owned environment with a journal of its
// own, the result and option calls and the journal's reading; everything is
// freed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graph/graph.h"
#include "host/zt_standin.h"
#include "tests/support/graph_builder.h"
#include "tests/support/journal_entries.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace kindtest {

class ExtensionFixture : public ::testing::Test {
protected:
    explicit ExtensionFixture(zthost::Config config = {}) : host(config) {}

    void SetUp() override {
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        ASSERT_NE(ext, nullptr);
    }
    void TearDown() override {
        if (ext != nullptr) {
            EXPECT_EQ(ext->destroy(ext), 0u);
        }
        ztextent(nullptr);
    }

    const ExtensionSlots &slots() const { return ext->slots; }
    static Environment *envOf(Instance *i) { return i->priv->env; }

    zthost::Host host;
    Extension *ext = nullptr;
};

// No instance is made at set-up.
inline constexpr int32_t kNoKind = -1;

class KindFixture : public ExtensionFixture {
protected:
    explicit KindFixture(int32_t kind = kNoKind, zthost::Config config = {})
        : ExtensionFixture(config), kind_(kind) {}

    void SetUp() override {
        std::memset(&graphEnv, 0, sizeof graphEnv);
        graphEnv.pool = host.createPool("kind_test_graphs");
        graphEnv.journal = graphJournal->journal();
        ExtensionFixture::SetUp();
        if (HasFatalFailure() || kind_ == kNoKind) return;
        inst = create();
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override {
        for (Instance *i : instances) EXPECT_EQ(slots().instanceDestroy(i), 0u);
        instances.clear();
        builder.release();
        ExtensionFixture::TearDown();
        if (graphEnv.pool != nullptr) graphEnv.pool->Destroy(graphEnv.pool);
    }

    // An instance of the kind with the recording journal, destroyed after
    // the test.
    Instance *create(int32_t kind) {
        uint32_t st = 0xDEADu;
        Instance *i = slots().instanceCreate(ext, kind, &st);
        EXPECT_EQ(st, 0u);
        if (i == nullptr) return nullptr;
        EXPECT_EQ(slots().setJournal(i, journal->journal()), 0u);
        instances.push_back(i);
        return i;
    }
    Instance *create() { return create(kind_); }

    // A graph of the shape in the graph environment.
    Graph *buildGraph(const graphbuild::Shape &shape, int32_t n,
                      const std::vector<graphbuild::Link> &links,
                      const std::function<void(GraphSpec *)> &tweak = {}) {
        return builder.build(shape, n, links, tweak);
    }

    uint32_t solve(Graph *g) { return slots().solve(inst, g); }
    uint32_t solve(Instance *i, Graph *g) { return slots().solve(i, g); }

    void setInt(uint32_t id, int32_t v) { setInt(inst, id, v); }
    void setInt(Instance *i, uint32_t id, int32_t v) {
        EXPECT_EQ(slots().setIntOption(i, id, static_cast<uint32_t>(v)), 0u) << id;
    }
    void setDouble(uint32_t id, double v) {
        EXPECT_EQ(slots().setDoubleOption(inst, id, v), 0u) << id;
    }

    int32_t intResult(Instance *i, uint32_t id) {
        int32_t v = -99999;
        EXPECT_EQ(slots().getIntResult(i, id, &v), 0u) << id;
        return v;
    }
    int32_t intResult(uint32_t id, Instance *i = nullptr) {
        return intResult(i != nullptr ? i : inst, id);
    }
    double doubleResult(Instance *i, uint32_t id) {
        double v = -99999.0;
        EXPECT_EQ(slots().getDoubleResult(i, id, &v), 0u) << id;
        return v;
    }
    std::vector<int32_t> intArray(Instance *i, uint32_t id) {
        uint64_t n = 0;
        EXPECT_EQ(slots().getResultCount(i, id, &n), 0u) << id;
        std::vector<int32_t> out(n + 1);
        EXPECT_EQ(slots().getIntArray(i, id, n, out.data()), 0u) << id;
        out.resize(n);
        return out;
    }
    std::vector<int32_t> intArray(uint32_t id, Instance *i = nullptr) {
        return intArray(i != nullptr ? i : inst, id);
    }
    std::vector<double> doubleArray(Instance *i, uint32_t id, uint64_t n) {
        std::vector<double> out(n);
        EXPECT_EQ(slots().getDoubleArray(i, id, n, out.data()), 0u) << id;
        return out;
    }

    // The instances' journal: catalogue messages of one id, their count,
    // the first one's severity (-1 for none), every id in order.
    std::vector<zthost::Entry> messages(uint32_t id) const {
        return journaltest::messages(*journal, id);
    }
    int countMessages(uint32_t id) const { return journaltest::countMessages(*journal, id); }
    int32_t severityOf(uint32_t id) const { return journaltest::severityOf(*journal, id); }
    std::vector<uint32_t> messageIds() const { return journaltest::messageIds(*journal); }

    std::unique_ptr<zthost::Journal> journal = host.createJournal();
    std::unique_ptr<zthost::Journal> graphJournal = host.createJournal();
    Environment graphEnv;
    Instance *inst = nullptr;
    std::vector<Instance *> instances;
    graphbuild::GraphBuilder builder{&graphEnv};
    std::vector<Graph *> &graphs = builder.graphs;
    std::vector<GraphSpec *> &specs = builder.specs;

private:
    int32_t kind_;
};

}  // namespace kindtest
