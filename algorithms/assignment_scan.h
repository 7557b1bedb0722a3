// The two scans of a dense assignment's shortest-path search, over places
// [begin, stop) of the column list, compiled for the processor at hand.
// The rows are full: a matrix with missing entries takes the pair method.
// Every form computes the same values with the same operations in the same
// order as the plain loop, so the search takes the same steps.
#pragma once

#include <cstdint>

namespace zt {

// One scanned row lowering the distances of the places it reaches.
struct AssignLowering {
    const double *row;       // the row's costs: column j (from 1) at row[j - 1]
    const int32_t *columns;  // the column list: the column at each place
    const double *price;     // per place
    double *distance;        // per place
    int32_t *from;           // per place: the place whose row reached it
    double shift;            // the row's reduced cost at its own column less the minimum
    double tolerance;
    double min;     // the distance of the ready places
    double near;    // a lowered distance this close to min joins the ready places
    int32_t place;  // the place of the scanned row's column
};

// For each place q: dn = cost(row, columns[q]) - price[q] - shift; when
// dn < distance[q] - tolerance, distance[q] = dn and from[q] = place.
// Answers whether some place was lowered to within `near` of min.
using AssignLowerFn = bool (*)(const AssignLowering &s, int32_t begin, int32_t stop);
// The distances from a free row: distance[q] = cost(row, columns[q]) -
// price[q] (shift, tolerance, min, near, place and from are not read).
using AssignReachFn = void (*)(const AssignLowering &s, int32_t begin, int32_t stop);
// Whether some distance of [begin, stop) is at most min.
using AssignAtMostFn = bool (*)(const double *distance, int32_t begin, int32_t stop, double min);

struct AssignScans {
    AssignLowerFn lower;
    AssignReachFn reach;
    AssignAtMostFn atMost;
};

// The widest forms the processor runs.
const AssignScans &AssignScan_Kernels() noexcept;
// The plain loops.
const AssignScans &AssignScan_Plain() noexcept;

}  // namespace zt
