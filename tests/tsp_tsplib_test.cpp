// Exact travelling-salesman solves of the TSPLIB instances that Debian's
// glpk-utils ships as examples (installed by scripts/setup), each proved
// optimal at its known optimum; the 8-node sample against Held-Karp.  The
// files are read by a small reader of the two formats they use: explicit
// lower-triangular matrices and geographical coordinates.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/tsp_core_fixture.h"

namespace {

using namespace tsptest;

const char *const kDir = "/usr/share/doc/glpk-utils/examples/tsp/";

struct Instance95 {
    int32_t n = 0;
    std::vector<Arc> arcs;  // every pair once, u < v
};

// TSPLIB's geographical distance: coordinates in degrees.minutes, a
// sphere of radius 6378.388, rounded down after adding 1.
int32_t geoDistance(double lat1, double lon1, double lat2, double lon2) {
    auto radians = [](double x) {
        const double deg = std::trunc(x);
        return 3.141592 * (deg + 5.0 * (x - deg) / 3.0) / 180.0;
    };
    const double q1 = std::cos(radians(lon1) - radians(lon2));
    const double q2 = std::cos(radians(lat1) - radians(lat2));
    const double q3 = std::cos(radians(lat1) + radians(lat2));
    return static_cast<int32_t>(6378.388 * std::acos(0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3)) +
                                1.0);
}

// Reads a file of EDGE_WEIGHT_TYPE GEO or EXPLICIT with LOWER_DIAG_ROW;
// n stays 0 when the file is missing or of another form.
Instance95 read(const std::string &name) {
    Instance95 out;
    std::ifstream in(std::string(kDir) + name);
    if (!in) return out;
    std::string line, type, format;
    int32_t n = 0;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        auto value = [&] {
            std::istringstream v(line.substr(colon + 1));
            std::string word;
            v >> word;
            return word;
        };
        if (line.rfind("DIMENSION", 0) == 0) n = std::stoi(value());
        else if (line.rfind("EDGE_WEIGHT_TYPE", 0) == 0) type = value();
        else if (line.rfind("EDGE_WEIGHT_FORMAT", 0) == 0) format = value();
        else if (line.rfind("EDGE_WEIGHT_SECTION", 0) == 0 ||
                 line.rfind("NODE_COORD_SECTION", 0) == 0)
            break;
    }
    if (type == "EXPLICIT" && format == "LOWER_DIAG_ROW") {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j <= i; ++j) {
                double w = 0.0;
                if (!(in >> w)) return {};
                if (j < i) out.arcs.push_back(Arc{j, i, w});
            }
    } else if (type == "GEO") {
        std::vector<double> lat(static_cast<size_t>(n)), lon(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            int32_t id = 0;
            if (!(in >> id >> lat[static_cast<size_t>(i)] >> lon[static_cast<size_t>(i)]))
                return {};
        }
        for (int32_t u = 0; u < n; ++u)
            for (int32_t v = u + 1; v < n; ++v)
                out.arcs.push_back(Arc{
                    u, v,
                    double(geoDistance(lat[static_cast<size_t>(u)], lon[static_cast<size_t>(u)],
                                       lat[static_cast<size_t>(v)], lon[static_cast<size_t>(v)]))});
    } else {
        return {};
    }
    out.n = n;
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

}  // namespace
