// The registry of algorithm kinds: one row per kind, reached through
// kindOps().  A kind whose row is missing answers 0x803fc003 at every entry
// that would reach it, like a kind that the entry does not serve.
//
// To register a built kind, define its row in the kind's own folder with
// external linkage, inside namespace zt:
//     extern const KindOps k<Name>KindOps = { ... };
// and add one line to the switch below:
//     case ZT_KIND_<NAME>: ZT_KIND_ROW(k<Name>KindOps);
#include <atomic>

#include "frame/kind_table.h"
#include "ztarbo.h"

namespace zt {

// Declares the row where it is named and answers it.
#define ZT_KIND_ROW(row)          \
    {                             \
        extern const KindOps row; \
        return &row;              \
    }

// Outside any unnamed namespace, so that a row declared in it is zt's own.
static const KindOps *registeredRow(int32_t kind) {
    switch (kind) {
    // One line per built kind, in kind order.
    case ZT_KIND_ASSIGNMENT: ZT_KIND_ROW(kAssignKindOps);
    case ZT_KIND_MST: ZT_KIND_ROW(kMstKindOps);
    case ZT_KIND_TSP: ZT_KIND_ROW(kTspKindOps);
    case ZT_KIND_MCF: ZT_KIND_ROW(kMcfKindOps);
    case ZT_KIND_CONCOMP: ZT_KIND_ROW(kConCompKindOps);
    case ZT_KIND_BICONCOMP: ZT_KIND_ROW(kBiConCompKindOps);
    case ZT_KIND_CYCLES: ZT_KIND_ROW(kCycleKindOps);
    case ZT_KIND_CLIQUES: ZT_KIND_ROW(kCliqueKindOps);
    case ZT_KIND_CLOSURE: ZT_KIND_ROW(kClosureKindOps);
    case ZT_KIND_MINCUT: ZT_KIND_ROW(kMinCutKindOps);
    case ZT_KIND_SHORTPATH: ZT_KIND_ROW(kShortPathKindOps);
    case ZT_KIND_CORES: ZT_KIND_ROW(kCoreKindOps);
    case ZT_KIND_CENTRALITY: ZT_KIND_ROW(kCentralityKindOps);
    default: return nullptr;
    }
}

namespace {

// Rows that tests put in place of the registered ones.
std::atomic<const KindOps *> testRows[ZT_KIND_LAST + 1];
std::atomic<bool> testRowSet[ZT_KIND_LAST + 1];

bool inRange(int32_t kind) { return kind >= ZT_KIND_FIRST && kind <= ZT_KIND_LAST; }

}  // namespace

const KindOps *kindOps(int32_t kind) noexcept {
    if (!inRange(kind)) return nullptr;
    if (testRowSet[kind].load(std::memory_order_acquire)) return testRows[kind].load();
    return registeredRow(kind);
}

const KindOps *replaceKindOpsForTesting(int32_t kind, const KindOps *row) noexcept {
    if (!inRange(kind)) return nullptr;
    const KindOps *previous = kindOps(kind);
    testRows[kind].store(row);
    testRowSet[kind].store(row != registeredRow(kind), std::memory_order_release);
    return previous;
}

}  // namespace zt

namespace zt {

// The generic option frees: an object whose first field is its Environment
// goes back to that environment's pool; nothing inside it is freed.  An
// object without an Environment (or whose Environment has no pool) cannot
// be freed and answers 0x803fc003.
namespace {

uint32_t freeThroughEnvironment(void *object) {
    if (object == nullptr) return ZT_OK;
    Environment *env = *static_cast<Environment **>(object);
    if (env == nullptr || env->pool == nullptr) return ZT_E_INVALID;
    env->pool->Free(env->pool, object);
    return ZT_OK;
}

}  // namespace

uint32_t Options_Free(void *options) noexcept { return freeThroughEnvironment(options); }

uint32_t Options_FreeChecked(void *options) noexcept { return freeThroughEnvironment(options); }

}  // namespace zt
