// The minimum-cost flow tests' fixture: the kind fixture with one flow
// instance (kind 4), plus networks described as plain vectors and turned into the
// module's NetArrays or graphs, and the result read back through the entry
// slots.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "flow/mcf.h"
#include "graph/graph.h"
#include "graph/net_arrays.h"
#include "host/zt_standin.h"
#include "tests/support/kind_fixture.h"
#include "zt_graph.h"
#include "ztarbo.h"

namespace mcftest {

// A network: per link tail, head, cost and bounds; per node the supply range
// (net outflow).  Empty bound or range vectors leave those arrays out.
struct Net {
    int32_t n = 0;
    std::vector<int32_t> tail, head;
    std::vector<double> cost, lower, upper;
    std::vector<double> supLo, supHi;
    int32_t links() const { return static_cast<int32_t>(tail.size()); }
    void add(int32_t t, int32_t h, double c, double lo = 0.0, double up = 1e20) {
        tail.push_back(t);
        head.push_back(h);
        cost.push_back(c);
        lower.push_back(lo);
        upper.push_back(up);
    }
    void supply(int32_t node, double lo, double hi) {
        if (supLo.empty()) {
            supLo.assign(static_cast<size_t>(n), 0.0);
            supHi.assign(static_cast<size_t>(n), 0.0);
        }
        supLo[static_cast<size_t>(node)] = lo;
        supHi[static_cast<size_t>(node)] = hi;
    }
    void supply(int32_t node, double b) { supply(node, b, b); }
};

// How the host passes a bound or supply: infinite ends as the missing
// values of the letters I and M, finite values as they are.
inline double hostValue(double v) {
    if (v >= 1e20) return zt::Missing_ForLetter(u'I');
    if (v <= -1e20) return zt::Missing_ForLetter(u'M');
    return v;
}

// What a solve answered, read through the entry slots.
struct Outcome {
    uint32_t call = 0;
    int32_t status = -100;
    int32_t iterations = -1;
    double objective = 0.0;
    std::vector<double> flow, dual, reduced, activity;
};

class McfFixture : public kindtest::KindFixture {
protected:
    McfFixture() : KindFixture(ZT_KIND_MCF) {}

    // The caller's arrays and graphs live here; its journal is the instance's.
    Environment &callerEnv = graphEnv;
    std::vector<NetArrays *> arrays;

    void SetUp() override {
        KindFixture::SetUp();
        callerEnv.journal = journal->journal();
    }
    void TearDown() override {
        for (NetArrays *a : arrays) NetArrays_Destroy(a);
        KindFixture::TearDown();
        zt::Mcf_SetTreeCheck(false);
    }

    zt::McfOptions *options() const { return static_cast<zt::McfOptions *>(inst->options); }
    zt::MCF *result() const { return static_cast<zt::MCF *>(inst->result); }
    Environment *env() const { return inst->priv->env; }

    // The network as caller-built arrays (direction 1 unless asked).
    NetArrays *toArrays(const Net &net, int32_t direction = ZT_DIRECTED_AT_TAIL,
                        bool withSupplies = true) {
        uint32_t st = 1;
        const bool ranges = withSupplies && !net.supLo.empty();
        const auto m = static_cast<uint64_t>(net.links());
        NetArrays *na = NetArrays_Create(&callerEnv, std::max(net.n, 1), std::max<uint64_t>(m, 1),
                                         1, 0, !net.lower.empty(), !net.upper.empty(), 0, 0, 0,
                                         ranges, ranges, 0, direction, &st);
        EXPECT_EQ(st, 0u);
        if (na == nullptr) return nullptr;
        arrays.push_back(na);
        for (uint64_t k = 0; k < m; ++k) {
            na->tails[k] = net.tail[k];
            na->heads[k] = net.head[k];
            na->cost[k] = net.cost[k];
            if (na->lower != nullptr) na->lower[k] = hostValue(net.lower[k]);
            if (na->upper != nullptr) na->upper[k] = hostValue(net.upper[k]);
        }
        na->linkCount = m;
        na->nodeCount = net.n;
        if (ranges) {
            for (int32_t i = 0; i < net.n; ++i) {
                na->nodeWeight[i] = hostValue(net.supLo[static_cast<size_t>(i)]);
                na->nodeWeight2[i] = hostValue(net.supHi[static_cast<size_t>(i)]);
            }
        }
        return na;
    }

    // The network as a directed graph listing links at their tails.
    Graph *toGraph(const Net &net, int32_t direction = ZT_DIRECTED_AT_TAIL) {
        graphbuild::Shape shape;
        shape.direction = direction;
        shape.selfLoops = true;
        shape.parallel = true;
        shape.linkWeight = true;
        shape.linkBounds = true;
        shape.nodeWeight = true;
        shape.nodeWeight2 = true;
        shape.nodeHint = std::max(net.n, 1);
        shape.linkHint = std::max(net.links(), 1);
        std::vector<graphbuild::Link> links;
        for (int32_t k = 0; k < net.links(); ++k)
            links.push_back({net.tail[static_cast<size_t>(k)], net.head[static_cast<size_t>(k)]});
        Graph *g = buildGraph(shape, net.n, links);
        if (g == nullptr) return nullptr;
        for (int32_t k = 0; k < net.links(); ++k) {
            GraphLink *link = g->links[k];
            *static_cast<double *>(AttrLayout_Value(g->linkLayout, link->record, ZT_LATTR_WEIGHT)) =
                net.cost[static_cast<size_t>(k)];
            *static_cast<double *>(AttrLayout_Value(g->linkLayout, link->record, ZT_LATTR_LOWER)) =
                hostValue(net.lower[static_cast<size_t>(k)]);
            *static_cast<double *>(AttrLayout_Value(g->linkLayout, link->record, ZT_LATTR_UPPER)) =
                hostValue(net.upper[static_cast<size_t>(k)]);
        }
        for (int32_t i = 0; i < net.n; ++i) {
            const double lo = net.supLo.empty() ? 0.0 : net.supLo[static_cast<size_t>(i)];
            const double hi = net.supHi.empty() ? 0.0 : net.supHi[static_cast<size_t>(i)];
            *static_cast<double *>(AttrLayout_Value(g->nodeLayout, g->nodes[i]->record,
                                                    ZT_NATTR_WEIGHT)) = hostValue(lo);
            *static_cast<double *>(AttrLayout_Value(g->nodeLayout, g->nodes[i]->record,
                                                    ZT_NATTR_WEIGHT2)) = hostValue(hi);
        }
        return g;
    }

    Outcome read(uint32_t call) {
        Outcome o;
        o.call = call;
        slots().getIntResult(inst, ZT_RES_STATUS, &o.status);
        slots().getIntResult(inst, 703, &o.iterations);
        slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &o.objective);
        auto array = [&](uint32_t id, std::vector<double> &out) {
            uint64_t count = 0;
            if (slots().getResultCount(inst, id, &count) != 0) return;
            out.assign(count, -777.0);
            if (count > 0) {
                EXPECT_EQ(slots().getDoubleArray(inst, id, count, out.data()), 0u);
            }
        };
        if (inst->result != nullptr && zt::Mcf_HasSolution(o.status)) {
            array(1400, o.flow);
            array(1401, o.dual);
            array(1402, o.reduced);
            array(1403, o.activity);
        }
        return o;
    }

    Outcome solve(const Net &net) { return read(slots().solveNetwork(inst, toArrays(net))); }

    // Runs a solve that could loop under two limits: the kind's own time
    // limit (option 300, real seconds), which ends a looping simplex with
    // status 5 and so fails the test's status check, and a hard guard of
    // four times as long for a loop the option does not reach, which fails
    // the test and ends the test program rather than letting it hang.
    template <typename F>
    auto withinTime(F &&call, double seconds = 10.0) {
        setInt(ZT_OPT_TIME_MEASURE, 1);
        setDouble(ZT_OPT_TIME_LIMIT, seconds);
        auto done = std::async(std::launch::async, std::forward<F>(call));
        if (done.wait_for(std::chrono::duration<double>(4.0 * seconds)) !=
            std::future_status::ready) {
            ADD_FAILURE() << "the solve did not end within " << 4.0 * seconds << " s";
            std::fprintf(stderr, "a solve did not end within its guard: the test program stops\n");
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return done.get();
    }
    Outcome solveWithin(const Net &net, double seconds = 10.0) {
        NetArrays *na = toArrays(net);
        return read(withinTime([&] { return slots().solveNetwork(inst, na); }, seconds));
    }
    Outcome solveGraph(const Net &net) { return read(slots().solve(inst, toGraph(net))); }
    Outcome solveGraphWithin(const Net &net, double seconds = 10.0) {
        Graph *g = toGraph(net);
        return read(withinTime([&] { return slots().solve(inst, g); }, seconds));
    }

    std::vector<std::u16string> traceLines() const { return journaltest::traceLines(*journal); }
    bool traced(const std::u16string &prefix) const {
        for (const auto &e : journal->entries())
            if (e.id == 0 && e.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// Records built whole from networks at log level 0, for tests that drive
// the solve's steps themselves; every record is destroyed at the end.
class McfRecordFixture : public McfFixture {
protected:
    void SetUp() override {
        McfFixture::SetUp();
        setInt(ZT_OPT_LOG_LEVEL, 0);
    }
    void TearDown() override {
        for (zt::MCF *r : records) EXPECT_EQ(zt::McfResult_Destroy(r), 0u);
        McfFixture::TearDown();
    }
    zt::MCF *buildRecord(const Net &net) {
        NetArrays *na = toArrays(net);
        if (na->nodeWeight == nullptr) {
            EXPECT_EQ(NetArrays_FillNodeWeight(na, 0.0), 0u);
        }
        zt::MCF *r = zt::Mcf_NewRecord(options());
        EXPECT_EQ(zt::Mcf_BuildNetwork(na, r, options(), na->nodeCount, na->linkCount, -1, nullptr,
                                       nullptr),
                  0u);
        records.push_back(r);
        return r;
    }
    std::vector<zt::MCF *> records;
};

// Checks a solution against the network: bounds, balances within the
// supply ranges, and the duals by complementary slackness, with reduced
// costs d = c - dual(tail) + dual(head) on every link.
void expectOptimalityCertificate(const Net &net, const Outcome &o, double tol = 1e-6);

// Random networks with integer data.
struct RandomSpec {
    int32_t nodes = 8;
    int32_t links = 20;
    int32_t maxCost = 20;
    int32_t maxCap = 10;
    double infiniteShare = 0.2;  // links without upper bound
    double lowerShare = 0.2;     // links with a positive lower bound
    double negativeCostShare = 0.2;
    double selfLoopShare = 0.05;
    double parallelShare = 0.1;
    int32_t supplyNodes = 3;
    int32_t maxSupply = 10;
    bool balanced = true;        // supplies summing to zero (else a surplus)
    double backboneShare = 0.6;  // networks with a two-way ring of uncapacitated links
};
Net randomNet(std::mt19937 &rng, const RandomSpec &spec);

}  // namespace mcftest
