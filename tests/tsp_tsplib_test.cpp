// Exact travelling-salesman solves of the TSPLIB instances that Debian's
// glpk-utils ships as examples (installed by scripts/setup), each proved
// optimal at its known optimum; the 8-node sample against Held-Karp.
#include <cstdio>
#include <string>

#include "tests/support/tsp_core_fixture.h"
#include "tests/support/tsplib.h"

namespace {

using namespace tsptest;

const char *const kDir = "/usr/share/doc/glpk-utils/examples/tsp/";

struct Instance95 {
    int32_t n = 0;
    std::vector<Arc> arcs;  // every pair once, u < v, in the order the file lists them
};

// The file's pairs as links: a lower-triangular matrix lists them row by row
// ((0,1), (0,2), (1,2), ...), coordinates pair by pair from the first node.
Instance95 read(const std::string &name) {
    const tsplib::Instance t = tsplib::readFile(std::string(kDir) + name, false);
    Instance95 out;
    out.n = t.n;
    if (t.layout.rfind("LOWER", 0) == 0) {
        for (int32_t i = 0; i < t.n; ++i)
            for (int32_t j = 0; j < i; ++j) out.arcs.push_back(Arc{j, i, t.at(i, j)});
    } else {
        for (int32_t u = 0; u < t.n; ++u)
            for (int32_t v = u + 1; v < t.n; ++v) out.arcs.push_back(Arc{u, v, t.at(u, v)});
    }
    return out;
}

class TspLibTest : public TspCoreTest {};

TEST_F(TspLibTest, ExactSolvesProveTheKnownOptima) {
    struct Case {
        const char *file;
        double optimum;  // < 0: Held-Karp's
    };
    const Case cases[] = {{"sample.tsp", -1},
                          {"ulysses16.tsp", 6859},
                          {"ulysses22.tsp", 7013},
                          {"dantzig42.tsp", 699},
                          {"gr120.tsp", 6942}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const Instance95 data = read(c.file);
        if (data.n == 0) GTEST_SKIP() << "TSPLIB examples of glpk-utils not installed";
        const double optimum = c.optimum >= 0 ? c.optimum : *heldKarp(data.n, data.arcs, false);
        Instance *i = tsp();
        setInt(i, 100, 0);
        ASSERT_EQ(slots().setDoubleOption(i, 300, 120.0), 0u);  // never hangs the suite
        Graph *g = make({}, data.n, data.arcs);
        ASSERT_EQ(solve(i, g), 0u);
        EXPECT_EQ(intResult(i, 700), 3);
        EXPECT_EQ(doubleResult(i, 902), optimum);
        checkTour(i, g);
    }
}

TEST_F(TspLibTest, ScaledAndShiftedInstancesProveTheirOptima) {
    // The same instances with every weight times 1e-9, or with 1e12 added
    // to every weight (every tour has n links), and exact tolerances: the
    // solver's tolerances meet only the differences between tours, at a
    // size they resolve.  Moscow's optimum is the one its own exact solve
    // proves (the first variant).
    struct Case {
        const char *file;
        double optimum;
    };
    const Case cases[] = {{"dantzig42.tsp", 699}, {"moscow.tsp", 1994}};
    struct Variant {
        double scale;
        double common;
    };
    const Variant variants[] = {{1.0, 0.0}, {1e-9, 0.0}, {1.0, 1e12}};
    for (const Case &c : cases) {
        const Instance95 data = read(c.file);
        if (data.n == 0) GTEST_SKIP() << "TSPLIB examples of glpk-utils not installed";
        for (const Variant &v : variants) {
            SCOPED_TRACE(testing::Message()
                         << c.file << " times " << v.scale << " plus " << v.common);
            std::vector<Arc> arcs = data.arcs;
            for (Arc &a : arcs) a.w = a.w * v.scale + v.common;
            Instance *i = tsp();
            setInt(i, 100, 0);
            exactSolver(i);
            EXPECT_EQ(slots().setSolverDoubleOption(i, 3020, 0.0), 0u);
            Graph *g = make({}, data.n, arcs);
            ASSERT_EQ(solveWithin(i, g, 120.0), 0u);
            EXPECT_EQ(intResult(i, 700), 3);
            const double length = doubleResult(i, 902) - data.n * v.common;
            // Another tour is a whole unit (times the scale) away; with the
            // common part every sum is an integer below 2^53, exact.
            EXPECT_NEAR(length, c.optimum * v.scale, 1e-9 * c.optimum * v.scale);
            EXPECT_LE(doubleResult(i, 906), doubleResult(i, 902));
            checkTour(i, g);
        }
    }
}

// Tour merging's trace lines announce a better tour, from the best one so
// far, only when the merged tour costs less.  On dantzig42 times 1e-9 the
// merge gives back a tour of the same cost as the best, whose running sum
// in the heuristics stands a last place above that cost; on moscow the
// merge finds a shorter tour than the heuristics.
TEST_F(TspLibTest, TourMergingTellsOnlyAShorterTour) {
    struct Case {
        const char *file;
        double scale;
        bool shorter;  // the merge finds a tour shorter than the heuristics'
    };
    const Case cases[] = {{"dantzig42.tsp", 1e-9, false}, {"moscow.tsp", 1.0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " times " << c.scale);
        const Instance95 data = read(c.file);
        if (data.n == 0) GTEST_SKIP() << "TSPLIB examples of glpk-utils not installed";
        std::vector<Arc> arcs = data.arcs;
        for (Arc &a : arcs) a.w *= c.scale;
        Instance *i = tsp();
        setInt(i, 100, 0);
        setInt(i, 101, 1);
        journal->clear();
        ASSERT_EQ(solveWithin(i, make({}, data.n, arcs), 120.0), 0u);
        ASSERT_EQ(intResult(i, 700), 3);
        // "Tour merging tour*: new from old", then "Tour merging tour*: new".
        const std::vector<std::u16string> lines = journaltest::traceLines(*journal);
        int told = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string line(lines[k].begin(), lines[k].end());
            double shorter = 0.0, from = 0.0;
            if (std::sscanf(line.c_str(), "Tour merging tour*: %lf from %lf", &shorter, &from) != 2)
                continue;
            ++told;
            EXPECT_LT(shorter, from) << line;
            ASSERT_LT(k + 1, lines.size());
            const std::string next(lines[k + 1].begin(), lines[k + 1].end());
            double kept = 0.0;
            EXPECT_EQ(std::sscanf(next.c_str(), "Tour merging tour*: %lf", &kept), 1) << next;
            EXPECT_EQ(kept, shorter);
        }
        EXPECT_EQ(told, c.shorter ? 1 : 0);
    }
}

}  // namespace
