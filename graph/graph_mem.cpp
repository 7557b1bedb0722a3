// Huge-page advice for the large arrays of a solve.
#include "graph/graph_mem.h"

#include <sys/mman.h>
#include <unistd.h>

namespace ztg {

namespace {

// Below this a block gains too little to be worth a system call.
constexpr uint64_t kAdviseFrom = uint64_t{4} << 20;

}  // namespace

void adviseHugePages(void *memory, uint64_t bytes) {
#ifdef MADV_HUGEPAGE
    if (memory == nullptr || bytes < kAdviseFrom) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const auto mask = static_cast<uintptr_t>(page) - 1;
    const auto first = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t lo = (first + mask) & ~mask;
    const uintptr_t hi = (first + static_cast<uintptr_t>(bytes)) & ~mask;
    if (hi > lo) (void)madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace ztg
