// The example problems the demo solves, one line per example; each lives in
// its own examples/example_*.cpp.
#pragma once

#include <vector>

#include "demo.h"

namespace demo {

void exampleGraph(Context &);

inline const std::vector<ExampleEntry> kExamples = {
    {"graph store: a small directed graph", exampleGraph},
};

}  // namespace demo
