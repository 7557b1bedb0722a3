// Every allocation failing in turn: run() again and again with its k-th
// allocation on the stand-in host failing, k = 1, 2, ..., until a run makes
// fewer than k allocations.  That run never met the fault, so it is a clean
// one.  faulted(k, answer) looks at each run the fault reached, clean(answer)
// at the clean run; the sweep answers the number of faulted runs.
//
// A Plan adds what some sweeps need:
// - setup() before each run, with no fault armed and its allocations not
//   counted: a fresh instance, the graph a run appends to, a cleared journal;
// - next(k), the allocation failing in the run after the one that failed the
//   k-th, for a solve of thousands of allocations swept thinly past its
//   first ones (k + 1 when empty);
// - stopAtFailure: end the sweep after the first faulted run with a failed
//   expectation, instead of repeating it over every later run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "host/zt_standin.h"

namespace faultsweep {

struct Plan {
    std::function<void()> setup{};
    std::function<int64_t(int64_t)> next{};
    bool stopAtFailure = false;
};

template <typename Run, typename Faulted, typename Clean>
int64_t failEachAllocation(zthost::Host &host, const Plan &plan, Run run, Faulted faulted,
                           Clean clean) {
    int64_t runs = 0;
    for (int64_t at = 1;; at = plan.next ? plan.next(at) : at + 1) {
        if (plan.setup) plan.setup();
        host.faults().failAllocationAt = at;
        const int64_t before = host.allocationCount();
        const auto answer = run();
        const int64_t made = host.allocationCount() - before;
        host.faults().failAllocationAt = -1;
        if (made < at) {
            clean(answer);
            return runs;
        }
        ++runs;
        faulted(at, answer);
        if (plan.stopAtFailure && ::testing::Test::HasFailure()) return runs;
    }
}

template <typename Run, typename Faulted, typename Clean>
int64_t failEachAllocation(zthost::Host &host, Run run, Faulted faulted, Clean clean) {
    return failEachAllocation(host, Plan{}, run, faulted, clean);
}

}  // namespace faultsweep
