// Helpers of the eigen solver and centrality tests: sparse symmetric test
// matrices in compressed rows (both triangles), their dense expansion, the
// dense LAPACK oracle (dsyevd on the whole matrix) and residual checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "eigen/eig_lapack.h"

namespace eigtest {

// Runs a solve on a thread of its own and answers its result; a solve that
// has not ended after the given seconds fails the test and stops the
// program, since a hung solve cannot be abandoned.
template <typename F>
auto withinSeconds(double seconds, F &&solve) {
    auto done = std::async(std::launch::async, std::forward<F>(solve));
    if (done.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "the solve did not end within " << seconds << " s";
        std::fprintf(stderr,
                     "an eigen solve did not end within its guard: the test program stops\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return done.get();
}

struct Csr {
    int32_t n = 0;
    std::vector<int32_t> starts{0};
    std::vector<int32_t> lengths;
    std::vector<int32_t> cols;
    std::vector<double> vals;
    int64_t nnz() const { return static_cast<int64_t>(cols.size()); }
};

// From (row, column) -> value entries given for both triangles.
inline Csr fromEntries(int32_t n, const std::map<std::pair<int32_t, int32_t>, double> &entries) {
    Csr m;
    m.n = n;
    std::vector<std::vector<std::pair<int32_t, double>>> rows(static_cast<size_t>(n));
    for (const auto &[ij, v] : entries)
        rows[static_cast<size_t>(ij.first)].emplace_back(ij.second, v);
    for (int32_t i = 0; i < n; ++i) {
        for (const auto &[c, v] : rows[static_cast<size_t>(i)]) {
            m.cols.push_back(c);
            m.vals.push_back(v);
        }
        m.lengths.push_back(static_cast<int32_t>(rows[static_cast<size_t>(i)].size()));
        m.starts.push_back(static_cast<int32_t>(m.cols.size()));
    }
    return m;
}

// A seeded random symmetric matrix: about perRow off-diagonal entries a
// row with values in (-1, 1) (or 1.0 when unit), plus a diagonal in
// (-span, span) when asked.
inline Csr randomSymmetric(uint32_t seed, int32_t n, int32_t perRow, bool unit = false,
                           bool diagonal = false, double span = 4.0) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> node(0, n - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::map<std::pair<int32_t, int32_t>, double> e;
    const int64_t links = static_cast<int64_t>(n) * perRow / 2;
    for (int64_t k = 0; k < links; ++k) {
        const int32_t a = node(rng), b = node(rng);
        if (a == b) continue;
        const double v = unit ? 1.0 : value(rng);
        e[{a, b}] = v;
        e[{b, a}] = v;
    }
    if (diagonal)
        for (int32_t i = 0; i < n; ++i) e[{i, i}] = unit ? 1.0 : span * value(rng);
    return fromEntries(n, e);
}

// The adjacency matrix of an undirected link list (unit weights); a link
// given twice, or a self-loop, adds up as in the matrix of a multigraph.
inline Csr fromLinks(int32_t n, const std::vector<std::pair<int32_t, int32_t>> &links) {
    std::map<std::pair<int32_t, int32_t>, double> e;
    for (const auto &[a, b] : links) {
        e[{a, b}] += 1.0;
        if (a != b) e[{b, a}] += 1.0;
    }
    return fromEntries(n, e);
}

// copies disjoint copies of a component: every eigenvalue of the component
// is an eigenvalue of the whole at least copies times.
inline Csr blockCopies(const Csr &c, int32_t copies) {
    Csr m;
    m.n = c.n * copies;
    for (int32_t b = 0; b < copies; ++b)
        for (int32_t i = 0; i < c.n; ++i) {
            for (int32_t p = c.starts[static_cast<size_t>(i)];
                 p < c.starts[static_cast<size_t>(i + 1)]; ++p) {
                m.cols.push_back(c.cols[static_cast<size_t>(p)] + b * c.n);
                m.vals.push_back(c.vals[static_cast<size_t>(p)]);
            }
            m.lengths.push_back(c.starts[static_cast<size_t>(i + 1)] -
                                c.starts[static_cast<size_t>(i)]);
            m.starts.push_back(static_cast<int32_t>(m.cols.size()));
        }
    return m;
}

// A seeded preferential-attachment graph: each new node links to perNode
// earlier nodes drawn by degree (repeats and loops dropped).
inline std::vector<std::pair<int32_t, int32_t>> preferentialLinks(uint32_t seed, int32_t n,
                                                                  int32_t perNode) {
    std::mt19937 rng(seed);
    std::vector<int32_t> ends{0};
    std::map<std::pair<int32_t, int32_t>, bool> seen;
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t v = 1; v < n; ++v) {
        for (int32_t k = 0; k < perNode; ++k) {
            const int32_t u = ends[rng() % ends.size()];
            if (seen.emplace(std::make_pair(u, v), true).second) out.emplace_back(u, v);
        }
        for (const auto &[a, b] : out)
            if (b == v) {
                ends.push_back(a);
                ends.push_back(v);
            }
    }
    return out;
}

// A real symmetric Matrix Market file ("coordinate real symmetric", one
// triangle stored, 1-based indices); an empty matrix when it cannot be read.
inline Csr readMatrixMarket(const char *path) {
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr) return {};
    char line[512];
    int32_t rows = 0, columns = 0;
    long long entries = 0;
    std::map<std::pair<int32_t, int32_t>, double> e;
    bool sized = false;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '%') continue;
        if (!sized) {
            sized = std::sscanf(line, "%d %d %lld", &rows, &columns, &entries) == 3;
            continue;
        }
        int32_t i = 0, j = 0;
        double v = 0.0;
        if (std::sscanf(line, "%d %d %lf", &i, &j, &v) != 3) continue;
        e[{i - 1, j - 1}] += v;
        if (i != j) e[{j - 1, i - 1}] += v;
    }
    std::fclose(f);
    return sized && rows == columns ? fromEntries(rows, e) : Csr{};
}

// Column-major (= row-major) dense expansion; repeated entries add up.
inline std::vector<double> dense(const Csr &m) {
    std::vector<double> d(static_cast<size_t>(m.n) * static_cast<size_t>(m.n), 0.0);
    for (int32_t i = 0; i < m.n; ++i)
        for (int32_t p = m.starts[static_cast<size_t>(i)]; p < m.starts[static_cast<size_t>(i + 1)];
             ++p)
            d[static_cast<size_t>(i) * static_cast<size_t>(m.n) +
              static_cast<size_t>(m.cols[static_cast<size_t>(p)])] +=
                m.vals[static_cast<size_t>(p)];
    return d;
}

struct DenseEigen {
    std::vector<double> values;   // ascending
    std::vector<double> vectors;  // column i belongs to values[i]
};

inline DenseEigen denseEigen(const Csr &m) {
    DenseEigen out;
    out.vectors = dense(m);
    out.values.assign(static_cast<size_t>(m.n), 0.0);
    const int32_t n = m.n;
    int32_t lwork = 1 + 6 * n + 2 * n * n, liwork = 3 + 5 * n;
    std::vector<double> work(static_cast<size_t>(lwork));
    std::vector<int32_t> iwork(static_cast<size_t>(liwork));
    const int32_t info = zt::blas::syevdLower(n, out.vectors.data(), n, out.values.data(),
                                              work.data(), lwork, iwork.data(), liwork);
    EXPECT_EQ(info, 0);
    return out;
}

// ||A v - lambda v||.
inline double residual(const Csr &m, double lambda, const double *v) {
    double s = 0.0;
    for (int32_t i = 0; i < m.n; ++i) {
        double r = -lambda * v[i];
        for (int32_t p = m.starts[static_cast<size_t>(i)]; p < m.starts[static_cast<size_t>(i + 1)];
             ++p)
            r += m.vals[static_cast<size_t>(p)] * v[m.cols[static_cast<size_t>(p)]];
        s += r * r;
    }
    return std::sqrt(s);
}

inline double dot(int32_t n, const double *a, const double *b) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// The wanted end of the dense spectrum: the nev smallest ascending, or the
// nev largest descending.
inline std::vector<double> wantedEnd(const DenseEigen &d, int32_t nev, bool largest) {
    std::vector<double> out;
    const int32_t n = static_cast<int32_t>(d.values.size());
    for (int32_t i = 0; i < nev; ++i)
        out.push_back(d.values[static_cast<size_t>(largest ? n - 1 - i : i)]);
    return out;
}

// Checks computed pairs against the dense oracle: values in order, unit
// vectors with small residuals, mutually orthogonal, and each inside the
// oracle's eigenspace of its value (up to sign, or within a repeated value).
inline void expectPairs(const Csr &m, const DenseEigen &d, bool largest, int32_t nev,
                        const double *values, const double *vectors, double tol = 1e-8) {
    const int32_t n = m.n;
    const std::vector<double> want = wantedEnd(d, nev, largest);
    double scale = 0.0;
    for (double v : d.values) scale = std::max(scale, std::fabs(v));
    scale = std::max(scale, 1.0);
    for (int32_t j = 0; j < nev; ++j) {
        const double *v = vectors + static_cast<size_t>(j) * static_cast<size_t>(n);
        EXPECT_NEAR(values[j], want[static_cast<size_t>(j)], tol * scale) << "pair " << j;
        EXPECT_NEAR(dot(n, v, v), 1.0, 1e-9) << "pair " << j;
        EXPECT_LT(residual(m, values[j], v), 1e-6 * scale) << "pair " << j;
        for (int32_t i = 0; i < j; ++i)
            EXPECT_NEAR(dot(n, v, vectors + static_cast<size_t>(i) * static_cast<size_t>(n)), 0.0,
                        1e-7)
                << j << "," << i;
        // Projection onto the oracle's eigenvectors of the same value.
        double inside = 0.0;
        for (int32_t c = 0; c < n; ++c) {
            if (std::fabs(d.values[static_cast<size_t>(c)] - values[j]) > 1e-6 * scale) continue;
            const double p =
                dot(n, v, d.vectors.data() + static_cast<size_t>(c) * static_cast<size_t>(n));
            inside += p * p;
        }
        EXPECT_NEAR(inside, 1.0, 1e-6) << "pair " << j;
    }
}

}  // namespace eigtest
