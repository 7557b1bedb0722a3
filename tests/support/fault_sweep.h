// Every allocation failing in turn: run() again and again with its k-th
// allocation on the stand-in host failing, k = 1, 2, ..., until a run makes
// fewer than k allocations.  That run never met the fault, so it is a clean
// one.  faulted(k, answer) looks at each run the fault reached, clean(answer)
// at the clean run; the sweep answers the number of faulted runs.
#pragma once

#include <cstdint>

#include "host/zt_standin.h"

namespace faultsweep {

template <typename Run, typename Faulted, typename Clean>
int64_t failEachAllocation(zthost::Host &host, Run run, Faulted faulted, Clean clean) {
    for (int64_t at = 1;; ++at) {
        host.faults().failAllocationAt = at;
        const int64_t before = host.allocationCount();
        const auto answer = run();
        const int64_t made = host.allocationCount() - before;
        host.faults().failAllocationAt = -1;
        if (made < at) {
            clean(answer);
            return at - 1;
        }
        faulted(at, answer);
    }
}

}  // namespace faultsweep
