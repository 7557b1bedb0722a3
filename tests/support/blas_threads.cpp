// The test host runs BLAS on one thread, as the README asks of every host:
// each kind's CPU figures are then its own, and the eigen solver's many
// small products are not spread over OpenBLAS's threads on a busy machine.
// The library reads its environment when it is loaded, before main, so the
// setting is made through its call as the tests start.
#include <gtest/gtest.h>

extern "C" void openblas_set_num_threads(int) __attribute__((weak));

namespace {

class SingleThreadedBlas : public ::testing::Environment {
public:
    void SetUp() override {
        if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
    }
};

[[maybe_unused]] ::testing::Environment *const gSingleThreadedBlas =
    ::testing::AddGlobalTestEnvironment(new SingleThreadedBlas);

}  // namespace
