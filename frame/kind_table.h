// The one table through which the frame reaches an algorithm kind.
//
// Each kind fills a KindOps row in its own folder and registers it with one
// line in frame/kinds.cpp.  A null operation means the kind does not serve
// that entry: the frame answers 0x803fc003, as for a kind without a row.
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/instance.h"
#include "ztarbo.h"

namespace zt {

struct KindOps {
    // ---- options
    void *(*optionsCreate)(Environment *env, uint32_t *status);
    void *(*optionsCopy)(Environment *env, const void *source, uint32_t *status);
    void (*optionsReset)(void *options);
    uint32_t (*optionsFree)(void *options);
    uint32_t (*getInt)(void *options, uint32_t id, uint32_t *value);
    uint32_t (*setInt)(void *options, uint32_t id, uint32_t value);
    uint32_t (*getDouble)(void *options, uint32_t id, double *value);
    uint32_t (*setDouble)(void *options, uint32_t id, double value);
    // per-solution callbacks (ids 501 and 601)
    uint32_t (*setCallbackData)(void *options, uint32_t id, void *pointer);
    uint32_t (*setCallbackFunction)(void *options, uint32_t id, void (*function)(void));
    // options handed on to the mixed-integer solver (travelling salesman)
    uint32_t (*getSolverInt)(void *options, uint32_t key, uint32_t *value);
    uint32_t (*getSolverDouble)(void *options, uint32_t key, double *value);
    uint32_t (*setSolverInt)(void *options, uint32_t key, uint32_t value);
    uint32_t (*setSolverDouble)(void *options, uint32_t key, double value);
    uint32_t (*setBounds)(void *result, uint32_t which, int32_t count, const int32_t *indices,
                          const double *values);

    // ---- solves
    void *(*solve)(Graph *graph, void *options, uint32_t *status);
    // Kinds that keep their result: with a result already held, the frame
    // adapts it to the graph and solves into it instead of freeing it.
    uint32_t (*resizeKept)(Graph *graph, void *result);
    uint32_t (*solveKept)(Graph *graph, void *options, void *result);
    // Kinds whose solve stores the result itself (set instead of solve).
    uint32_t (*solveStore)(Graph *graph, void *options, void **resultField);
    void *(*solveNetwork)(NetArrays *network, void *options, uint32_t *status);
    void *(*solveAssignmentMatrix)(int32_t rows, int32_t columns, const double *const *matrix,
                                   void *options, uint32_t *status);
    void *(*solveEigenMatrix)(uint32_t rows, uint32_t columns, uint32_t nonzeros,
                              const int32_t *rowStarts, const int32_t *rowLengths,
                              const int32_t *columnIndices, const double *values, void *options,
                              uint32_t *status);
    void *(*solveMcfFromLp)(ZT_LP_ARGS_DECL, void *options, uint32_t *status);
    void *(*buildMcfFromLp)(ZT_LP_ARGS_DECL, void *options, uint32_t *status);
    void *(*buildMcfFromLpNet)(ZT_LP_ARGS_DECL, ZT_LP_NET_ARGS_DECL, void *options,
                               uint32_t *status);
    // what 1 costs, 2 lower bounds, 3 upper bounds
    uint32_t (*loadMcfData[3])(void *result, int32_t count, const int32_t *columns,
                               const double *values);
    uint32_t (*resolveMcf)(void *result, void *options);

    // ---- results
    uint32_t (*resultFree)(void *result);
    uint32_t (*getIntResult)(void *result, uint32_t id, int32_t *value);
    uint32_t (*getDoubleResult)(void *result, uint32_t id, double *value);
    uint64_t (*getCount)(void *result, uint32_t id, uint32_t *status);
    uint32_t (*getIntArray)(void *result, uint32_t id, uint64_t capacity, int32_t *buffer);
    uint32_t (*getDoubleArray)(void *result, uint32_t id, uint64_t capacity, double *buffer);
    uint32_t (*getLinks)(void *result, uint32_t id, uint64_t capacity, GraphLink **buffer);
    void *(*getHandle)(void *result, uint32_t id, uint32_t *status);
    uint32_t (*tracePath)(void *result, int32_t source, int32_t target, const int32_t *predecessors,
                          int32_t *path, uint32_t *length);
    uint32_t (*getMcfBasis)(void *result, uint8_t *columnStatuses, uint8_t *rowStatuses);
};

namespace detail {

// One argument handed from a row slot to a kind's typed operation: the
// erased object pointer goes back to the kind's own type, a pointer to a
// 32-bit integer of the other signedness is the same word, and integers
// convert by value.
template <typename P, typename Q>
P rowArgument(Q q) noexcept {
    if constexpr (std::is_same_v<P, Q>) {
        return q;
    } else if constexpr (std::is_pointer_v<P> && std::is_pointer_v<Q>) {
        using From = std::remove_cv_t<std::remove_pointer_t<Q>>;
        using To = std::remove_cv_t<std::remove_pointer_t<P>>;
        if constexpr (std::is_void_v<From>) {
            return static_cast<P>(q);
        } else {
            static_assert(
                std::is_integral_v<From> && std::is_integral_v<To> && sizeof(From) == sizeof(To),
                "a row slot hands on an object pointer or a 32-bit word");
            return reinterpret_cast<P>(q);
        }
    } else {
        return static_cast<P>(q);
    }
}

template <typename Fn>
inline constexpr bool kNoThunk = false;

// Only a noexcept operation fills a slot: any other meets this one.
template <typename Fn, auto F, typename R, typename... Q>
struct RowThunk {
    static_assert(kNoThunk<Fn>, "a row slot takes only a noexcept operation");
};

template <typename FR, typename... P, FR (*F)(P...) noexcept, typename R, typename... Q>
struct RowThunk<FR (*)(P...) noexcept, F, R, Q...> {
    static_assert(sizeof...(P) == sizeof...(Q), "the operation takes the slot's arguments");
    static R call(Q... q) noexcept {
        if constexpr (std::is_void_v<R>) F(rowArgument<P>(q)...);
        else return static_cast<R>(F(rowArgument<P>(q)...));
    }
};

}  // namespace detail

// Fills a row slot from a kind's typed operation, e.g.
//     row.getIntResult = RowOp<CoreResult_GetInt>{};
// The slot's void* arguments are cast back to the kind's own types.
template <auto F>
struct RowOp {
    template <typename R, typename... Q>
    using Slot = R (*)(Q...);
    template <typename R, typename... Q>
    constexpr operator Slot<R, Q...>() const noexcept {
        return &detail::RowThunk<decltype(F), F, R, Q...>::call;
    }
};

// The rule under which each kind's solve reads the host's interrupt check,
// one line per kind in kind order.  The cycles read it only in the caller's
// wait on the search's worker; the spanning tree and the minimum cut take
// the travelling salesman's rule when it runs them (their options' field).
constexpr InterruptRule interruptRuleOf(int32_t kind) noexcept {
    switch (kind) {
    case ZT_KIND_ASSIGNMENT: return InterruptRule::Function;
    case ZT_KIND_MST: return InterruptRule::Function;
    case ZT_KIND_TSP: return InterruptRule::FunctionAndArgument;
    case ZT_KIND_MCF: return InterruptRule::FunctionAndArgument;
    case ZT_KIND_CONCOMP: return InterruptRule::Never;
    case ZT_KIND_BICONCOMP: return InterruptRule::Never;
    case ZT_KIND_CYCLES: return InterruptRule::FunctionAndArgument;
    case ZT_KIND_CLIQUES: return InterruptRule::FunctionAndArgument;
    case ZT_KIND_CLOSURE: return InterruptRule::Function;
    case ZT_KIND_MINCUT: return InterruptRule::Function;
    case ZT_KIND_SHORTPATH: return InterruptRule::Never;
    case ZT_KIND_CORES: return InterruptRule::Function;
    case ZT_KIND_CENTRALITY: return InterruptRule::Never;
    default: return InterruptRule::Never;
    }
}

// The row of a kind, or null when the kind is out of range or not built.
const KindOps *kindOps(int32_t kind) noexcept;

// The row of the instance's kind when the instance and its options are there.
inline const KindOps *rowWithOptions(const Instance *instance) {
    if (instance == nullptr || instance->options == nullptr) return nullptr;
    return kindOps(instance->kind);
}

// Test seam: replaces the row of a kind and answers the previous one.
const KindOps *replaceKindOpsForTesting(int32_t kind, const KindOps *row) noexcept;

// The generic option frees: the object's first field is its Environment.
// One operation under two fixed names, each in the rows of its kinds: neither goes.
uint32_t Options_Free(void *options) noexcept;
uint32_t Options_FreeChecked(void *options) noexcept;

}  // namespace zt
