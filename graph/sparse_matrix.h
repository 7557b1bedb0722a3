// Compressed sparse matrix stored by major vectors (rows or columns).
#pragma once

#include <cstdint>

#include "ztarbo.h"

struct SparseMatrix {
    int32_t rowMajored;  // 1 row-majored, 0 column-majored
    int32_t majorDim;
    int32_t minorDim;
    int32_t nonzeros;
    int32_t majorPlusOne;  // kept for growth
    int32_t startLength;   // major + 1, or major + minor + 1 when column-majored
    int32_t majorPlusNonzeros;
    int32_t elementCapacity;
    double growth1;  // kept for growth
    double growth2;
    int32_t *starts;
    int32_t *lengths;
    int32_t *indices;
    double *elements;
    Environment *env;  // last, unlike other objects
};

// Copies the caller's vectors, one free slot after each; starts and lengths
// are checked against the non-zero count.  Null with 0x803fc003 for bad
// input, 0x803fc002 when memory runs out.
SparseMatrix *SparseMatrix_Create(Environment *env, int32_t rowMajored, int32_t majorDim,
                                  int32_t minorDim, int32_t nonzeros, const int32_t *starts,
                                  const int32_t *lengths, const int32_t *indices,
                                  const double *elements, uint32_t *status);
// The same layout with the vectors' slots left for the caller to fill: room
// for lengths[k] entries from starts[k], one free slot after each vector.
// The lengths must be valid and sum to at most nonzeros.
SparseMatrix *SparseMatrix_CreateRows(Environment *env, int32_t rowMajored, int32_t majorDim,
                                      int32_t minorDim, int32_t nonzeros, const int32_t *lengths,
                                      uint32_t *status);
void SparseMatrix_Destroy(SparseMatrix *m);
uint32_t SparseMatrix_Compact(SparseMatrix *m);
int32_t SparseMatrix_NumRows(const SparseMatrix *m);
int32_t SparseMatrix_NumCols(const SparseMatrix *m);
inline int32_t *SparseMatrix_Starts(const SparseMatrix *m) { return m->starts; }
inline int32_t *SparseMatrix_Lengths(const SparseMatrix *m) { return m->lengths; }
inline int32_t *SparseMatrix_Indices(const SparseMatrix *m) { return m->indices; }
inline double *SparseMatrix_Elements(const SparseMatrix *m) { return m->elements; }

// 1 when the compressed-row matrix is symmetric within 1e-6 (absolute).
// With an environment, rows sorted by column without repeats are checked in
// one sweep with a cursor per row, other unsorted rows through a transpose,
// both from its pool; without one (or when that memory is refused) by a
// search of the row.  mirrored says that every off-diagonal entry was
// written together with its mirror, of the same value (the matrix of an
// undirected graph's links): rows sorted by column without repeats then
// need no search for mirrors.
int32_t SparseMatrix_IsSymmetric(int32_t rows, int32_t columns, const int32_t *starts,
                                 const int32_t *lengths, const int32_t *indices,
                                 const double *values, Environment *env = nullptr,
                                 bool mirrored = false);
