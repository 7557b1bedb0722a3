// The scans of the dense shortest-path search: the forms compiled for the
// processor at hand against the plain loops, on ranges that start and end
// anywhere, with ties and every lowering outcome.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "algorithms/assignment_scan.h"

namespace {

// Compares the kernel scans with the plain loops on 400 seeded trials, bit for bit: memcmp is used
// instead of a tolerance, so even a different rounding or a different signed zero counts as a
// mismatch.
TEST(AssignScan, KernelsMatchThePlainLoops) {
    const zt::AssignScans &wide = zt::AssignScan_Kernels();
    const zt::AssignScans &plain = zt::AssignScan_Plain();
    std::mt19937 rng(23);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 150);
        std::vector<double> row(static_cast<size_t>(n));
        for (double &c : row) c = static_cast<double>(rng() % 9);
        // places from 1, as the search keeps them
        std::vector<int32_t> columns(static_cast<size_t>(n) + 1, 0);
        // Place 0 stays 0 and places 1..n hold a shuffled permutation of the columns 1..n, so a
        // scan that touched place 0 would read a column that is never real.
        std::iota(columns.begin() + 1, columns.end(), 1);
        std::shuffle(columns.begin() + 1, columns.end(), rng);
        std::vector<double> price(columns.size()), distance(columns.size());
        std::vector<int32_t> from(columns.size());
        for (size_t q = 1; q < columns.size(); ++q) {
            price[q] = -static_cast<double>(rng() % 4);
            // A third of the distances are nudged by 5e-9, which is smaller than every tolerance
            // used here, so both exact ties and near-ties occur.
            distance[q] = static_cast<double>(rng() % 24) / 2.0 + (rng() % 3 == 0 ? 5e-9 : 0.0);
            from[q] = static_cast<int32_t>(rng() % 5);
        }
        // begin falls in 1..n and stop in begin..n+1, so the range can be empty (stop == begin)
        // and can run through the last place.
        const int32_t begin = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
        const int32_t stop =
            begin + static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 2 - begin));
        const double min = static_cast<double>(rng() % 6);
        const double shift = static_cast<double>(rng() % 5) - 2.0;
        // The tolerance cycles through 1e-6, 0.5 and 1.0 as trial % 3 is 0, 1 and 2.
        const double tolerance = trial % 3 == 0 ? 1e-6 : 0.5 * static_cast<double>(trial % 3);
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << " places " << begin << ".." << stop);

        // Each run works on fresh copies of distance and from, so both scan sets start from the
        // same inputs and their writes can be compared.
        auto lowered = [&](const zt::AssignScans &scans, std::vector<double> &d,
                           std::vector<int32_t> &f) {
            d = distance;
            f = from;
            const zt::AssignLowering s{row.data(), columns.data(), price.data(), d.data(), f.data(),
                                       shift,      tolerance,      min,          1e-8,     7};
            return scans.lower(s, begin, stop);
        };
        std::vector<double> dWide, dPlain;
        std::vector<int32_t> fWide, fPlain;
        EXPECT_EQ(lowered(wide, dWide, fWide), lowered(plain, dPlain, fPlain));
        EXPECT_EQ(0, std::memcmp(dWide.data(), dPlain.data(), dWide.size() * sizeof(double)));
        EXPECT_EQ(fWide, fPlain);
        auto reached = [&](const zt::AssignScans &scans) {
            std::vector<double> d = distance;
            // reach gets no predecessor array and zero scalars, so only the distances it leaves
            // are compared.
            scans.reach({row.data(), columns.data(), price.data(), d.data(), nullptr, 0.0, 0.0, 0.0,
                         0.0, 0},
                        begin, stop);
            return d;
        };
        const std::vector<double> rWide = reached(wide), rPlain = reached(plain);
        EXPECT_EQ(0, std::memcmp(rWide.data(), rPlain.data(), rWide.size() * sizeof(double)));
        EXPECT_EQ(wide.atMost(distance.data(), begin, stop, min),
                  plain.atMost(distance.data(), begin, stop, min));
    }
}

}  // namespace
