// The salesman's recorded instances of tests/data/tsp: a line
// "N DIRECTION" (0 undirected), then one "U V W" line per link in creation
// order; lines starting with '#' are notes.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tsp_core_fixture.h"

namespace tsptest {

struct Recorded {
    int32_t n = 0;
    bool directed = false;
    std::vector<Arc> arcs;
};

inline Recorded readRecorded(const std::string &path) {
    Recorded out;
    std::ifstream in(path);
    std::string line;
    bool head = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (head) {
            int32_t direction = 0;
            words >> out.n >> direction;
            out.directed = direction != 0;
            head = false;
            continue;
        }
        Arc a{};
        if (words >> a.u >> a.v >> a.w) out.arcs.push_back(a);
    }
    return out;
}

}  // namespace tsptest
