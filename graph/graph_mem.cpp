// Huge-page advice for the large arrays of a solve.
#include "graph/graph_mem.h"

#include <sys/mman.h>
#include <unistd.h>

namespace ztg {

namespace {

// Below this a block gains too little to be worth a system call.
constexpr uint64_t kAdviseFrom = uint64_t{4} << 20;

// Faults a range in, writable, in one call (Linux 5.14 on; older kernels
// refuse it and the pages fault on first touch as before).
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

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
    if (hi <= lo) return;
    (void)madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
    (void)madvise(reinterpret_cast<void *>(lo), hi - lo, kPopulateWrite);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace ztg
