// Eigenvector centrality (algorithm kind 13): the eigenvectors of the k
// largest (or smallest) eigenvalues of an undirected graph's weighted
// adjacency matrix, and the same eigenpairs of a caller's sparse symmetric
// matrix in compressed rows (entry slot 23).  Both entries check their
// input and meet in GraphEigen_Solve, which drives the eigen solver.
#pragma once

#include <cstdint>

#include "zt_graph.h"
#include "ztarbo.h"

namespace zt {

struct RunTimer;

struct CentralityOptions {
    Environment *env;
    int32_t logLevel;   // 100, default 1
    int32_t workLimit;  // 104, default 10000; 0 lets the solver choose
    int32_t count;      // 106, eigenpairs k, default 1
    uint8_t smallest;   // 260, one byte: 1 the smallest eigenvalues, else the largest
};

struct CentralityResult {
    Environment *env;
    double *residuals;     // 1542, k
    double *eigenvalues;   // 1540, k
    double *eigenvectors;  // 1541, n*k, vector j at j*n
    int32_t k;             // 704
    int32_t n;
    RunTimer *timer;     // null without a timing module
    int32_t status;      // 700
    double cpuSeconds;   // 900
    double realSeconds;  // 901
    CentralityOptions *options;
    int32_t products;  // the eigen solve's matrix-vector products (no result id)
};

CentralityOptions *CentralityOptions_Create(Environment *env, uint32_t *status) noexcept;
void CentralityOptions_Reset(CentralityOptions *options) noexcept;
uint32_t CentralityOptions_Destroy(CentralityOptions *options) noexcept;
uint32_t CentralityOptions_GetInt(const CentralityOptions *options, uint32_t id,
                                  uint32_t *value) noexcept;
uint32_t CentralityOptions_SetInt(CentralityOptions *options, uint32_t id, uint32_t value) noexcept;
// The operations the kind does not have.
uint32_t GraphCentrality_Unsupported() noexcept;

CentralityResult *GraphCentrality_Solve(Graph *graph, CentralityOptions *options,
                                        uint32_t *status) noexcept;
CentralityResult *GraphEigen_SolveMatrix(uint32_t rows, uint32_t columns, uint32_t nonzeros,
                                         const int32_t *rowStarts, const int32_t *rowLengths,
                                         const int32_t *colIndices, const double *values,
                                         CentralityOptions *options, uint32_t *status) noexcept;
// mirrored: the matrix was built from an undirected graph's links, each
// entry written with its mirror (see SparseMatrix_IsSymmetric).
uint32_t GraphEigen_Solve(int32_t rows, int32_t columns, int32_t nonzeros, const int32_t *rowStarts,
                          const int32_t *rowLengths, const int32_t *colIndices,
                          const double *values, CentralityResult *result,
                          CentralityOptions *options, bool mirrored = false) noexcept;

uint32_t CentralityResult_Destroy(CentralityResult *result) noexcept;
uint32_t CentralityResult_GetInt(const CentralityResult *result, uint32_t id,
                                 int32_t *value) noexcept;
uint32_t CentralityResult_GetDouble(const CentralityResult *result, uint32_t id,
                                    double *value) noexcept;
uint64_t CentralityResult_GetCount(const CentralityResult *result, uint32_t id,
                                   uint32_t *status) noexcept;
uint32_t CentralityResult_GetDoubleArray(const CentralityResult *result, uint32_t id,
                                         uint64_t capacity, double *buffer) noexcept;

}  // namespace zt
