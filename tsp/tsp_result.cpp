// The travelling salesman's results by id, and the per-link bounds that a
// caller sets on a kept result before re-solving it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tsp/tsp_internal.h"

namespace zt {

using namespace zt::tsp;

namespace {

// Arrays are readable only once a solve produced a tour of the graph.
bool hasTour(const TspProblem *p) { return p->graph != nullptr && p->numSolutions != 0; }

int32_t nodeCount(const TspProblem *p) { return p->graphNodes; }

}  // namespace

uint32_t TspResult_GetInt(TspProblem *result, uint32_t id, int32_t *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_STATUS: *value = result->solutionStatus; return ZT_OK;
    case ZT_TSP_RES_SOLVER_CUTS: *value = result->milpCount703; return ZT_OK;
    case ZT_RES_SOLUTION: *value = result->numSolutions; return ZT_OK;
    case ZT_TSP_RES_SOLVER_NODES: *value = result->milpCount705; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint32_t TspResult_GetDouble(TspProblem *result, uint32_t id, double *value) noexcept {
    if (result == nullptr || value == nullptr) return ZT_E_INVALID;
    switch (id) {
    case ZT_RES_CPU_SECONDS: *value = result->cpuSeconds; return ZT_OK;
    case ZT_RES_REAL_SECONDS: *value = result->realSeconds; return ZT_OK;
    case ZT_RES_OBJECTIVE: *value = result->objValue; return ZT_OK;
    case ZT_TSP_RES_ROOT_BOUND: *value = result->milpStat903; return ZT_OK;
    case ZT_TSP_RES_ROOT_LP: *value = result->milpStat904; return ZT_OK;
    case ZT_TSP_RES_LOWER_BOUND: *value = result->lowerBound; return ZT_OK;
    case ZT_TSP_RES_REL_GAP: *value = result->relGap; return ZT_OK;
    case ZT_TSP_RES_ABS_GAP: *value = result->absGap; return ZT_OK;
    case ZT_TSP_RES_SOLUTION_SECONDS: *value = result->milpStat909; return ZT_OK;
    default: return ZT_E_INVALID;
    }
}

uint64_t TspResult_GetCount(TspProblem *result, uint32_t id, uint32_t *status) noexcept {
    setStatus(status, ZT_OK);
    if (result == nullptr || !hasTour(result)) {
        setStatus(status, ZT_E_INVALID);
        return 0;
    }
    switch (id) {
    case ZT_TSP_RES_STEP_FROM:
    case ZT_TSP_RES_STEP_TO:
    case ZT_RES_LINKS:
    case ZT_TSP_RES_NODE_POS:
    case ZT_TSP_RES_STEP_WEIGHT: return static_cast<uint64_t>(nodeCount(result));
    default: setStatus(status, ZT_E_INVALID); return 0;
    }
}

uint32_t TspResult_GetIntArray(TspProblem *result, uint32_t id, uint64_t capacity,
                               int32_t *buffer) noexcept {
    if (result == nullptr || !hasTour(result)) return ZT_E_INVALID;
    const int32_t *source = nullptr;
    switch (id) {
    case ZT_TSP_RES_STEP_FROM: source = result->solStepFrom; break;
    case ZT_TSP_RES_STEP_TO: source = result->solStepTo; break;
    case ZT_TSP_RES_NODE_POS: source = result->solNodePos; break;
    default: return ZT_E_INVALID;
    }
    const auto n = static_cast<uint64_t>(nodeCount(result));
    if (capacity < n || source == nullptr || (buffer == nullptr && n > 0)) return ZT_E_INVALID;
    if (n > 0) std::memcpy(buffer, source, n * sizeof(int32_t));
    return ZT_OK;
}

uint32_t TspResult_GetDoubleArray(TspProblem *result, uint32_t id, uint64_t capacity,
                                  double *buffer) noexcept {
    if (result == nullptr || !hasTour(result)) return ZT_E_INVALID;
    if (id == ZT_TSP_RES_STEP_WEIGHT) {
        const auto n = static_cast<uint64_t>(nodeCount(result));
        if (capacity < n || result->solStepWeight == nullptr || (buffer == nullptr && n > 0))
            return ZT_E_INVALID;
        if (n > 0) std::memcpy(buffer, result->solStepWeight, n * sizeof(double));
        return ZT_OK;
    }
    if (id != ZT_TSP_BOUNDS_LOWER && id != ZT_TSP_BOUNDS_UPPER) return ZT_E_INVALID;
    const auto m = static_cast<uint64_t>(result->graphLinks);
    if (capacity < m || (buffer == nullptr && m > 0)) return ZT_E_INVALID;
    const double *source = id == ZT_TSP_BOUNDS_LOWER ? result->origColLB : result->origColUB;
    if (source != nullptr && result->boundCapacity >= static_cast<int64_t>(m)) {
        if (m > 0) std::memcpy(buffer, source, m * sizeof(double));
    } else {
        std::fill(buffer, buffer + m, id == ZT_TSP_BOUNDS_LOWER ? 0.0 : 1.0);
    }
    return ZT_OK;
}

uint32_t TspResult_GetLinks(TspProblem *result, uint32_t id, uint64_t capacity,
                            GraphLink **buffer) noexcept {
    if (result == nullptr || !hasTour(result) || id != ZT_RES_LINKS) return ZT_E_INVALID;
    const auto n = static_cast<uint64_t>(nodeCount(result));
    if (capacity < n || buffer == nullptr || result->solStepLinks == nullptr) return ZT_E_INVALID;
    std::memcpy(buffer, result->solStepLinks, n * sizeof(GraphLink *));
    return ZT_OK;
}

uint32_t setdblarr(TspProblem *result, int32_t which, int64_t count, const int32_t *indices,
                   const double *values) noexcept {
    if (result == nullptr || result->graph == nullptr || values == nullptr) return ZT_E_INVALID;
    if (which != ZT_TSP_BOUNDS_LOWER && which != ZT_TSP_BOUNDS_UPPER) return ZT_E_INVALID;
    // The link count kept at the solve: the caller may have freed its graph.
    const int64_t m = result->graphLinks;
    // A dense call reads one value per link: a count below that would have
    // it read past the caller's array.
    if (indices == nullptr && count < m) return ZT_E_INVALID;
    const bool lower = which == ZT_TSP_BOUNDS_LOWER;
    double *TspProblem::*work = lower ? &TspProblem::colLB : &TspProblem::colUB;
    double *TspProblem::*orig = lower ? &TspProblem::origColLB : &TspProblem::origColUB;
    // All four arrays come into being together: every check of a tour
    // against the bounds needs both the lower and the upper array, so
    // upper bounds set alone would otherwise be ignored by them.
    if (Tsp_GrowBoundArrays(result, m) != ZT_OK) return ZT_E_NOMEM;
    if (Tsp_MakeBoundArray(result, &TspProblem::colLB, 0.0) == nullptr ||
        Tsp_MakeBoundArray(result, &TspProblem::colUB, 1.0) == nullptr ||
        Tsp_MakeBoundArray(result, &TspProblem::origColLB, 0.0) == nullptr ||
        Tsp_MakeBoundArray(result, &TspProblem::origColUB, 1.0) == nullptr)
        return ZT_E_NOMEM;
    double *w = result->*work;
    double *o = result->*orig;
    if (indices == nullptr) {
        for (int64_t i = 0; i < m; ++i) {
            w[i] = o[i] = values[i];
            if (lower && std::fabs(values[i]) > 1e-14)
                trace(result, kTraceSteps, u"setdblarr i:%lld lb:%g", static_cast<long long>(i),
                      values[i]);
            if (!lower && std::fabs(values[i] - 1.0) > 1e-14)
                trace(result, kTraceSteps, u"setdblarr i:%lld ub:%g", static_cast<long long>(i),
                      values[i]);
        }
        return ZT_OK;
    }
    // Positions outside the links of the graph are refused before anything
    // is written, so a bad list leaves the bounds as they were.
    for (int64_t k = 0; k < count; ++k)
        if (indices[k] < 0 || indices[k] >= m) return ZT_E_INVALID;
    for (int64_t k = 0; k < count; ++k) w[indices[k]] = o[indices[k]] = values[k];
    return ZT_OK;
}

}  // namespace zt
