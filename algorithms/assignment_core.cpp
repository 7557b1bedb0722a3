// The solution method of linear assignment: shortest augmenting paths in the
// manner of Jonker and Volgenant, without their column reduction and
// reduction transfer.  Starting from zero column prices and every row free,
// two passes of augmenting row reduction assign most rows cheaply; every row
// still free is then assigned along a shortest alternating path over reduced
// costs, after which the prices of the scanned columns are raised.
//
// Full matrices are solved by scanning whole rows.  Graph solves, and
// matrices with missing entries, work on the pairs that exist: each core row
// keeps its real pairs (the cheapest allowed link per column) and one
// private column of its own at big-M, which stands for every absent or
// forbidden pair of that row.  Big-M is never added to a real cost: the
// pair method carries every price, distance and key as a count of big-M
// pairs (its level) beside a real part and compares the counts first, which
// is exact arithmetic for a big-M above every sum of real costs, at any
// magnitude the costs may have.  So the method assigns as many rows as
// possible to real pairs and, among such assignments, minimises the cost; a
// row left on big-M marks status 1.
//
// The tolerance (option 455) and the nearness of a lowered distance to the
// minimum (1e-8) are amounts in the costs' units; when the spread of the
// real costs (the largest less the smallest) is below 1 they shrink with it,
// so that costs far below the amounts are still told apart.  A constant that
// every cost shares leaves the spread as it is.
//
// The method allocates nothing: every array comes from the result.
//
// The step numbers in the comments below count the method's steps as this
// file takes them: 1 to 5 read the input (the log lines, the check, big-M,
// the fixing by link bounds, the real pairs), 6 sets every row free, 7 is
// the two reduction passes, 8 the stop after an interrupt, 9 the
// augmentation of each free row (whose own steps 2 and 3 gather the columns
// of least distance and scan the row of one of them), 10 the objective and
// status and 11 the outputs.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "algorithms/assignment.h"
#include "algorithms/assignment_scan.h"
#include "base/report.h"
#include "base/text.h"
#include "base/trace.h"
#include "frame/kind_table.h"
#include "frame/run_timer.h"
#include "graph/graph.h"
#include "graph/graph_mem.h"

namespace zt {

namespace {

// ---- progress lines and the interrupt check ------------------------------------

// Counts the rows of one pass (a reduction pass or the augmentation) and
// writes the progress lines the log level asks for.  The interrupt check is
// called with every progress line and, whatever the log level, at least once
// every 1000 rows processed, so that no pass runs beyond the host's reach.
class PassMonitor {
public:
    PassMonitor(AssignResult *r, const Environment *env, int32_t logLevel)
        : r_(r), env_(env), logLevel_(logLevel) {}

    // Answers false when the interrupt check stopped the run before any row.
    bool begin(int32_t length) {
        length_ = length;
        step_ = progressStep(logLevel_, length);
        counter_ = 1;
        sinceCheck_ = 0;
        if (step_ > 0) report<0x82fff2f2u>(env_, ZT_SEV_ITER_HEADER);
        if (step_ == 1 && length > 0) {
            line(1);
            counter_ = 0;
            return !interrupted();
        }
        return true;
    }
    void beforeRow() {
        ++counter_;
        ++sinceCheck_;
    }
    // A row written back at its own position counts once.
    void rewritten() { --counter_; }
    // After a row when another follows at the given position (from 1);
    // answers false when the run is to stop.
    bool afterRow(int32_t nextPosition) {
        if (step_ > 0 && counter_ == step_) {
            line(nextPosition);
            counter_ = 0;
            sinceCheck_ = 0;
            return !interrupted();
        }
        if (sinceCheck_ >= 1000) {
            sinceCheck_ = 0;
            return !interrupted();
        }
        return true;
    }
    void end() {
        if (step_ > 0 && length_ > 0) line(length_);
    }
    // Work inside a row (the entries of the rows an augmenting path scans):
    // a path may scan thousands of whole rows, so the check is also read
    // once per kWorkEvery entries.  Answers false when the run is to stop.
    bool work(uint64_t entries) {
        work_ += entries;
        if (work_ < kWorkEvery) return true;
        return !interrupted();
    }

private:
    static int32_t ceilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }
    // Rows between progress lines: from kLogDetail a line at every tenth of
    // the pass, then every twentieth, every hundredth and every row as the
    // log level rises to 5; none above (the assignment's own scale).
    static int32_t progressStep(int32_t logLevel, int32_t length) {
        switch (logLevel) {
        case 2: return ceilDiv(length, 10);
        case 3: return ceilDiv(length, 20);
        case 4: return ceilDiv(length, 100);
        case 5: return 1;
        default: return 0;
        }
    }
    void line(int32_t position) {
        const int32_t percent =
            length_ > 0 ? static_cast<int32_t>(static_cast<int64_t>(position) * 100 / length_)
                        : 100;
        const double cpu = RunTimer_CpuSeconds(r_->timer);
        const double real = RunTimer_RealSeconds(r_->timer);
        report<0x82fff2f3u>(env_, ZT_SEV_ITER_LINE, position, percent, cpu, real);
    }
    static constexpr uint64_t kWorkEvery = uint64_t{1} << 20;

    bool interrupted() {
        work_ = 0;
        if (!interruptAsked(env_, interruptRuleOf(ZT_KIND_ASSIGNMENT))) return false;
        r_->status = ZT_ASSIGNMENT_STATUS_INTERRUPTED;
        report<0x82fff0dau>(env_, ZT_SEV_WARNING);
        return true;
    }

    AssignResult *r_;
    const Environment *env_;
    int32_t logLevel_;
    int32_t length_ = 0;
    int32_t step_ = 0;
    int32_t counter_ = 1;
    int32_t sinceCheck_ = 0;
    uint64_t work_ = 0;
};

// ---- rewrites of the reduction ------------------------------------------------------

// A reduction pass may hand a column back and forth between rows, lowering
// its price by the gap of the two best reduced costs each time: with costs
// far larger than their differences (multiples of 1e12 that differ by 1)
// that takes pseudo-polynomially many rewrites.  A pass therefore rewrites
// at most its rows times the columns; beyond that an evicted row waits at the
// end of the free list, as in the other branch, for the next pass or the
// augmentation, which assign it in polynomial time.
class RewriteBudget {
public:
    RewriteBudget(int32_t rows, int32_t columns)
        : left_(static_cast<int64_t>(rows) * static_cast<int64_t>(columns)) {}
    bool take() {
        if (left_ == 0) return false;
        --left_;
        return true;
    }

private:
    int64_t left_;
};

// ---- values of the pair method -------------------------------------------------------

// Lex (assignment.h) is level * big-M + real.
Lex operator-(Lex a, Lex b) { return {a.level - b.level, a.real - b.real}; }
bool operator<(Lex a, Lex b) { return a.level != b.level ? a.level < b.level : a.real < b.real; }
bool operator==(Lex a, Lex b) { return a.level == b.level && a.real == b.real; }
Lex keyOf(const HeapEntry &e) { return {e.level, e.real}; }
Lex distance(const PairColumn &c) { return {c.distanceLevel, c.distance}; }
// A value less the tolerance.
double lessBy(double a, double tolerance) { return a - tolerance; }
Lex lessBy(Lex a, double tolerance) { return {a.level, a.real - tolerance}; }
template <typename V>
constexpr V largestValue();
template <>
constexpr double largestValue<double>() {
    return DBL_MAX;
}
template <>
constexpr Lex largestValue<Lex>() {
    return {INT32_MAX, DBL_MAX};
}

// The comparison amounts of one solve.
struct Tolerances {
    double tolerance;  // option 455 on the costs' scale
    double near;       // 1e-8 on the costs' scale
};

// The amounts hold for costs whose spread (the largest less the smallest
// real cost) is 1 or more; a smaller spread scales them down with it (with
// a single value its magnitude, and nothing when every cost is 0).  Amounts
// that would fall below the least positive double stay at it.
Tolerances scaledTolerances(double option, double smallest, double largest) {
    double scale = largest - smallest;
    if (!(scale > 0.0)) scale = std::fabs(largest);
    if (!(scale > 0.0) || scale > 1.0) scale = 1.0;
    const double least = std::numeric_limits<double>::denorm_min();
    return {std::max(option * scale, least), std::max(1e-8 * scale, least)};
}

// ---- missing values of the matrix ------------------------------------------------

// The letters I and M mark infinite values, which an assignment cannot take.
bool isInfiniteMark(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value) >> 40;
    return bits == (std::bit_cast<uint64_t>(Missing_ForLetter(u'I')) >> 40) ||
           bits == (std::bit_cast<uint64_t>(Missing_ForLetter(u'M')) >> 40);
}

// ---- dense rows ---------------------------------------------------------------------

// One core row of a full matrix (matrices with missing entries take the
// pair method) as a pointer to coreColumns costs (from 0): without
// transposition the caller's row itself, transposed the column of the
// matrix gathered into the row buffer.
struct DenseRows {
    using Value = double;
    const double *const *matrix;
    double *buffer;
    int32_t columns;
    bool transposed;
    double *prices;

    const double *row(int32_t i) const {
        if (!transposed) return matrix[i - 1];
        for (int32_t j = 0; j < columns; ++j) buffer[j] = matrix[j][i - 1];
        return buffer;
    }
    double cost(const double *row, int32_t j) const { return row[j - 1]; }
    // The row's columns for a reduction pass, in column order, with their
    // reduced costs.
    template <typename Visit>
    void reductionCandidates(int32_t i, Visit &visit) const {
        const double *r = row(i);
        const double c1 = cost(r, 1);
        visit.first(1, c1 - prices[1], c1);
        for (int32_t j = 2; j <= columns; ++j) {
            const double c = cost(r, j);
            visit.next(j, c - prices[j], c);
        }
    }
    void lowerPrice(int32_t j, double by) const { prices[j] -= by; }
    // A dense solve reads a row's cost from the matrix again.
    void keepRowCost(AssignResult *, int32_t, double) const {}
};

// ---- augmenting row reduction ----------------------------------------------------------

// The two least reduced costs of a row: u1 at column j1 (real cost c1), u2
// at j2 (real cost c2).  A value must be below u2 by more than the
// tolerance to enter.
template <typename V>
struct TwoLeast {
    double tolerance;
    V u1{}, u2 = largestValue<V>(), t = largestValue<V>();
    double c1 = 0.0, c2 = 0.0;
    int32_t j1 = 0, j2 = 0;

    void first(int32_t j, V h, double c) {
        j1 = j2 = j;
        c1 = c2 = c;
        u1 = h;
        u2 = largestValue<V>();
        t = lessBy(u2, tolerance);
    }
    void next(int32_t j, V h, double c) {
        if (h < t) {
            if (h < u1) {
                u2 = u1;
                j2 = j1;
                c2 = c1;
                u1 = h;
                j1 = j;
                c1 = c;
            } else {
                u2 = h;
                j2 = j;
                c2 = c;
            }
            t = lessBy(u2, tolerance);
        }
    }
};

// Step 7: the two passes of augmenting row reduction over the free list, on
// dense rows or on a graph's pairs.  Status 7 from the monitor ends a pass.
template <typename Rows>
void reduceRows(AssignResult *r, const Rows &rows, double tolerance, const Environment *env,
                int32_t logLevel, PassMonitor &monitor) {
    using V = typename Rows::Value;
    int32_t *rowAssign = r->rowAssign;
    int32_t *colAssign = r->columnAssign;
    int32_t *freeRows = r->freeRows;
    for (int32_t pass = 1; pass <= 2 && r->status != ZT_ASSIGNMENT_STATUS_INTERRUPTED; ++pass) {
        const int32_t length = r->freeCount;
        r->freeCount = 0;
        if (logWrites(logLevel, kLogDetail) && length > 0)
            report<0x82fff2f0u>(env, ZT_SEV_NOTE, length, pass);
        if (!monitor.begin(length)) break;
        RewriteBudget budget(length, r->coreColumns);
        int32_t k = 1;
        while (k <= length) {
            monitor.beforeRow();
            const int32_t i = freeRows[k];
            TwoLeast<V> least{tolerance};
            rows.reductionCandidates(i, least);
            int32_t j1 = least.j1;
            double c1 = least.c1;
            int32_t i0 = colAssign[j1];
            bool rewrite = false;
            // With a single option (u2 still the largest double) there is no
            // second best to tie with, and the price stays.
            if (least.u1 < least.t && least.u2 < largestValue<V>()) {
                rows.lowerPrice(j1, least.u2 - least.u1);
                if (i0 != 0) {
                    rowAssign[i0] = 0;
                    if (budget.take()) {
                        freeRows[k] = i0;
                        rewrite = true;
                    } else {
                        freeRows[++r->freeCount] = i0;
                    }
                }
            } else if (i0 != 0) {
                j1 = least.j2;
                c1 = least.c2;
                i0 = colAssign[j1];
                if (i0 != 0) {
                    rowAssign[i0] = 0;
                    freeRows[++r->freeCount] = i0;
                }
            }
            rowAssign[i] = j1;
            rows.keepRowCost(r, i, c1);
            colAssign[j1] = i;
            if (rewrite) monitor.rewritten();
            else ++k;
            if (k <= length && !monitor.afterRow(k)) break;
        }
        if (r->status == ZT_ASSIGNMENT_STATUS_INTERRUPTED) break;
        monitor.end();
    }
}

// ---- dense augmentation ---------------------------------------------------------------

// The augmentation of a dense solve keeps the state of each column at the
// column's place in the column list: prices[q], distances[q] and
// predecessors[q] belong to column columnList[q].  The scans over the list
// then read and write contiguous arrays, and only the cost row is read
// through the list.  predecessors[q] holds the place of the scanned column
// whose row reached column q, 0 for the free row itself; scanned columns keep
// their places until the augmentation of the row ends, so the path is
// followed through them.  The prices go back to column order at the end.
struct DensePlaces {
    int32_t *columns;  // the column list
    double *price;
    double *distance;
    int32_t *from;

    void swap(int32_t a, int32_t b) const {
        std::swap(columns[a], columns[b]);
        std::swap(price[a], price[b]);
        std::swap(distance[a], distance[b]);
        std::swap(from[a], from[b]);
    }
};

// Places are scanned in blocks: one pass of the scans of assignment_scan.h
// over a block settles whether anything in it needs the exact walk in list
// order.
constexpr int32_t kScanBlock = 64;

// Step 2: the columns of least distance among places up..nc are gathered at
// places low..up-1, in the order of the column list as the walk visits it.
// Answers the minimum.
double gatherMinimum(const DensePlaces &s, const AssignScans &scans, int32_t low, int32_t *up,
                     int32_t nc, double tolerance) {
    const double *distance = s.distance;
    double min = distance[(*up)++];
    for (int32_t begin = *up; begin <= nc; begin += kScanBlock) {
        const int32_t stop = std::min(nc + 1, begin + kScanBlock);
        if (!scans.atMost(distance, begin, stop, min)) continue;
        for (int32_t q = begin; q < stop; ++q) {
            const double h = distance[q];
            if (h <= min) {
                if (h < min - tolerance) {
                    *up = low;
                    min = h;
                }
                s.swap(q, (*up)++);
            }
        }
    }
    return min;
}

// Step 3: the row of the column at place `lowering.place` lowers the
// distances of places up..nc.  A column brought to the minimum joins the
// ready places (up grows) or, when free, ends the path: answers its place,
// or 0.
int32_t scanRow(const DensePlaces &s, const AssignScans &scans, const AssignLowering &lowering,
                int32_t *up, int32_t nc, const int32_t *colAssign) {
    for (int32_t begin = *up; begin <= nc; begin += kScanBlock) {
        const int32_t stop = std::min(nc + 1, begin + kScanBlock);
        if (!scans.lower(lowering, begin, stop)) continue;
        // The places this row lowered to the minimum, in list order.
        for (int32_t q = begin; q < stop; ++q) {
            if (s.from[q] != lowering.place ||
                !(std::fabs(s.distance[q] - lowering.min) <= lowering.near))
                continue;
            if (colAssign[s.columns[q]] == 0) return q;
            s.swap(q, (*up)++);
        }
    }
    return 0;
}

// Step 9 on a dense matrix, for every free row in list order.
template <typename Rows>
void augmentDense(AssignResult *r, const Rows &rows, const Tolerances &amounts,
                  PassMonitor &monitor) {
    const double tolerance = amounts.tolerance;
    const int32_t nc = r->coreColumns;
    int32_t *rowAssign = r->rowAssign;
    int32_t *colAssign = r->columnAssign;
    const DensePlaces s{r->columnList, r->prices, r->distances, r->predecessors};
    const AssignScans &scans = AssignScan_Kernels();
    const int32_t length = r->freeCount;
    for (int32_t position = 1; position <= length; ++position) {
        monitor.beforeRow();
        const int32_t f = r->freeRows[position];
        const double *row = rows.row(f);
        scans.reach(
            {row, s.columns, s.price, s.distance, s.from, 0.0, tolerance, 0.0, amounts.near, 0}, 1,
            nc + 1);
        std::memset(s.from + 1, 0, static_cast<size_t>(nc) * sizeof(int32_t));
        int32_t low = 1, up = 1, last = 0, end = 0;
        double min = 0.0;
        while (end == 0) {
            if (up == low) {
                if (up > nc) break;  // no column left: cannot happen with a free column
                last = low - 1;
                min = gatherMinimum(s, scans, low, &up, nc, tolerance);
                for (int32_t q = low; q < up; ++q) {
                    if (colAssign[s.columns[q]] == 0) {
                        end = q;
                        break;
                    }
                }
            } else {
                const int32_t p = low++;
                const int32_t j1 = s.columns[p];
                const double *scan = rows.row(colAssign[j1]);
                const AssignLowering lowering{scan,         s.columns,
                                              s.price,      s.distance,
                                              s.from,       rows.cost(scan, j1) - s.price[p] - min,
                                              tolerance,    min,
                                              amounts.near, p};
                end = scanRow(s, scans, lowering, &up, nc, colAssign);
                // A stop leaves the path unfinished: nothing of it is kept.
                if (end == 0 && !monitor.work(static_cast<uint64_t>(nc - up + 1))) return;
            }
        }
        if (end != 0) {
            for (int32_t q = 1; q <= last; ++q) s.price[q] += s.distance[q] - min;
            int32_t q = end;
            int32_t p = 0;
            do {
                p = s.from[q];
                const int32_t i = p == 0 ? f : colAssign[s.columns[p]];
                const int32_t j = s.columns[q];
                colAssign[j] = i;
                rowAssign[i] = j;
                q = p;
            } while (p != 0);
        }
        if (position < length && !monitor.afterRow(position + 1)) return;
    }
    monitor.end();
}

// The prices of places back at their columns (the distances serve as room).
void pricesToColumns(AssignResult *r) {
    for (int32_t q = 1; q <= r->coreColumns; ++q) r->distances[r->columnList[q]] = r->prices[q];
    std::memcpy(r->prices + 1, r->distances + 1,
                static_cast<size_t>(r->coreColumns) * sizeof(double));
}

// Steps 6 to 8 from scratch: every core row free, the two reduction passes,
// then the start of the augmentation of the rows left free.  Answers
// whether the augmentation runs (status 7 from the monitor ends it all).
template <typename Rows>
bool reduceFromScratch(AssignResult *r, const Rows &rows, const Tolerances &amounts,
                       const Environment *env, int32_t logLevel, PassMonitor &monitor) {
    for (int32_t i = 1; i <= r->coreRows; ++i) {
        r->rowAssign[i] = 0;
        r->freeRows[i] = i;
    }
    r->freeCount = r->coreRows;
    reduceRows(r, rows, amounts.tolerance, env, logLevel, monitor);
    if (r->status == ZT_ASSIGNMENT_STATUS_INTERRUPTED) return false;
    const int32_t length = r->freeCount;
    if (logWrites(logLevel, kLogDetail) && length > 0)
        report<0x82fff2f1u>(env, ZT_SEV_NOTE, length);
    return monitor.begin(length);
}

// Steps 6 to 9 of the method on a dense matrix: the two reduction passes and
// the augmentation.  Status 7 from the monitor ends the current pass.
template <typename Rows>
void solveDense(AssignResult *r, const Rows &rows, const Tolerances &amounts,
                const Environment *env, int32_t logLevel) {
    for (int32_t j = 1; j <= r->coreColumns; ++j) {
        r->columnAssign[j] = 0;
        r->prices[j] = 0.0;
        r->columnList[j] = j;
    }
    PassMonitor monitor(r, env, logLevel);
    if (!reduceFromScratch(r, rows, amounts, env, logLevel, monitor)) return;
    // The column list is still the identity: prices by place and by column agree.
    augmentDense(r, rows, amounts, monitor);
    pricesToColumns(r);
}

// ---- sparse rows (graph solves) ----------------------------------------------------

// A lazy binary min-heap of (distance, column) over an array of the result;
// stale entries are skipped when they come to the top.
struct ColumnHeap {
    HeapEntry *entry;
    int64_t size = 0;

    void push(Lex k, int32_t j) {
        int64_t p = size++;
        while (p > 0) {
            const int64_t parent = (p - 1) / 2;
            if (!(k < keyOf(entry[parent]))) break;
            entry[p] = entry[parent];
            p = parent;
        }
        entry[p] = {k.level, j, k.real};
    }
    HeapEntry pop() {
        const HeapEntry top = entry[0];
        --size;
        const HeapEntry last = entry[size];
        const Lex lastKey = keyOf(last);
        int64_t p = 0;
        for (;;) {
            int64_t child = 2 * p + 1;
            if (child >= size) break;
            if (child + 1 < size && keyOf(entry[child + 1]) < keyOf(entry[child])) ++child;
            if (!(keyOf(entry[child]) < lastKey)) break;
            entry[p] = entry[child];
            p = child;
        }
        entry[p] = last;
        return top;
    }
};

// The pairs of the core rows.  Column coreColumns + i is the private big-M
// column of core row i: its cost is one big-M and no real part.
struct SparseRows {
    using Value = Lex;
    const int64_t *start;
    const int32_t *column;
    const double *cost;
    int32_t coreColumns;
    PairColumn *state;

    int32_t ownColumn(int32_t i) const { return coreColumns + i; }
    Lex price(int32_t j) const { return {state[j].priceLevel, state[j].price}; }
    // The row's own big-M column first, then its pairs in column order.
    template <typename Visit>
    void reductionCandidates(int32_t i, Visit &visit) const {
        const int32_t own = ownColumn(i);
        visit.first(own, Lex{1, 0.0} - price(own), 0.0);
        for (int64_t e = start[i - 1], stop = start[i]; e < stop; ++e)
            visit.next(column[e], Lex{0, cost[e]} - price(column[e]), cost[e]);
    }
    void lowerPrice(int32_t j, Lex by) const {
        state[j].priceLevel -= by.level;
        state[j].price -= by.real;
    }
    void keepRowCost(AssignResult *r, int32_t i, double c) const { r->rowCost[i] = c; }
};

// Step 9 on a graph's pairs: the shortest-path search from one free row
// over the real pairs and the private big-M columns, with a lazy heap.
// Columns the search reached are listed in touched; rowCost[i] is the real
// cost of row i's column, predCost[j] that of the pair that reached j.
class SparseSearch {
public:
    SparseSearch(AssignResult *r, const SparseRows &rows, const Tolerances &amounts)
        : r_(r), rows_(rows), tolerance_(amounts.tolerance), near_(amounts.near), heap_{r->heap} {}

    // The search from free row f: answers the free column that ends the
    // path, or 0 when the heap ran dry; *stopped when the monitor stopped it.
    int32_t run(int32_t f, PassMonitor &monitor, bool *stopped) {
        touchedCount_ = 0;
        heap_.size = 0;
        const int32_t own = rows_.ownColumn(f);
        relax(own, Lex{1, 0.0} - rows_.price(own), 0.0, f);
        for (int64_t e = rows_.start[f - 1], stop = rows_.start[f]; e < stop; ++e) {
            const int32_t j = rows_.column[e];
            relax(j, Lex{0, rows_.cost[e]} - rows_.price(j), rows_.cost[e], f);
        }
        PairColumn *state = r_->pairColumns;
        int32_t end = 0;
        min_ = Lex{0, 0.0};
        while (end == 0 && heap_.size > 0) {
            const HeapEntry top = heap_.pop();
            const int32_t j1 = top.column;
            const Lex key = keyOf(top);
            if (state[j1].scanned != 0 || !(key == distance(state[j1]))) continue;
            min_ = key;
            if (r_->columnAssign[j1] == 0) return j1;
            state[j1].scanned = 1;
            const int32_t i = r_->columnAssign[j1];
            end = scanRow(i, j1);
            // A stop leaves the path unfinished: nothing of it is kept.
            if (end == 0 &&
                !monitor.work(static_cast<uint64_t>(rows_.start[i] - rows_.start[i - 1]) + 1)) {
                *stopped = true;
                return 0;
            }
        }
        return end;
    }

    // The prices of the scanned columns move by their distance less the
    // last minimum; every reached column is cleared for the next search.
    void settle() {
        for (int32_t q = 0; q < touchedCount_; ++q) {
            PairColumn &at = r_->pairColumns[r_->touched[q]];
            if (at.scanned != 0) {
                at.price += at.distance - min_.real;
                at.priceLevel += at.distanceLevel - min_.level;
            }
            at.scanned = 0;
            at.distance = HUGE_VAL;
        }
    }

    // Assigns along the path from free row f to free column end.
    void augment(int32_t f, int32_t end) const {
        int32_t j = end;
        int32_t i = 0;
        do {
            i = r_->pairColumns[j].predecessor;
            r_->columnAssign[j] = i;
            r_->rowCost[i] = r_->predCost[j];
            const int32_t previous = r_->rowAssign[i];
            r_->rowAssign[i] = j;
            j = previous;
        } while (i != f);
    }

private:
    // Lowers column j to dn through row i (real cost c) unless it is
    // scanned or dn is not below its distance by more than the tolerance.
    bool relax(int32_t j, Lex dn, double c, int32_t i) {
        PairColumn &at = r_->pairColumns[j];
        if (at.distance == HUGE_VAL) {
            r_->touched[touchedCount_++] = j;
        } else if (at.scanned != 0 || !(dn < lessBy(distance(at), tolerance_))) {
            return false;
        }
        at.distance = dn.real;
        at.distanceLevel = dn.level;
        at.predecessor = i;
        r_->predCost[j] = c;
        heap_.push(dn, j);
        return true;
    }
    // Whether a lowered distance reaches the minimum.
    bool atMin(Lex dn) const {
        return dn.level == min_.level && std::fabs(dn.real - min_.real) <= near_;
    }
    // Row i, assigned to column j1 at the minimum, lowers its own column and
    // its pairs' columns: answers a free column it brought to the minimum,
    // or 0.
    int32_t scanRow(int32_t i, int32_t j1) {
        // The cost of row i's column; a column past the real ones is big-M.
        const Lex own = Lex{j1 > r_->coreColumns ? 1 : 0, r_->rowCost[i]};
        const Lex h = own - rows_.price(j1) - min_;
        const int32_t ownI = rows_.ownColumn(i);
        const Lex toOwn = Lex{1, 0.0} - rows_.price(ownI) - h;
        if (relax(ownI, toOwn, 0.0, i) && r_->columnAssign[ownI] == 0 && atMin(toOwn)) return ownI;
        for (int64_t e = rows_.start[i - 1], stop = rows_.start[i]; e < stop; ++e) {
            const int32_t j = rows_.column[e];
            const Lex dn = Lex{0, rows_.cost[e]} - rows_.price(j) - h;
            if (relax(j, dn, rows_.cost[e], i) && r_->columnAssign[j] == 0 && atMin(dn)) return j;
        }
        return 0;
    }

    AssignResult *r_;
    const SparseRows &rows_;
    double tolerance_;
    double near_;
    ColumnHeap heap_;
    int32_t touchedCount_ = 0;
    Lex min_{0, 0.0};
};

// The shortest augmenting path method over the real pairs of each row and
// its private big-M column: every row and column free, the two reduction
// passes, then one search per free row.
void solveSparse(AssignResult *r, const SparseRows &rows, const Tolerances &amounts,
                 const Environment *env, int32_t logLevel) {
    for (int32_t j = 1; j <= r->workColumns; ++j) {
        r->columnAssign[j] = 0;
        r->pairColumns[j] = {0.0, HUGE_VAL, 0, 0, 0, 0};
    }
    PassMonitor monitor(r, env, logLevel);
    if (!reduceFromScratch(r, rows, amounts, env, logLevel, monitor)) return;
    const int32_t length = r->freeCount;
    SparseSearch search(r, rows, amounts);
    for (int32_t position = 1; position <= length; ++position) {
        monitor.beforeRow();
        const int32_t f = r->freeRows[position];
        bool stopped = false;
        const int32_t end = search.run(f, monitor, &stopped);
        if (stopped) return;
        search.settle();
        if (end != 0) search.augment(f, end);
        if (position < length && !monitor.afterRow(position + 1)) return;
    }
    monitor.end();
}

// ---- input checks and the graph's pairs ------------------------------------------------

}  // namespace

// Entries read between two readings of the interrupt check, and the
// stretch of a row read in one go (a row may be billions of entries long).
constexpr int64_t kReadEvery = int64_t{1} << 19;
constexpr int32_t kReadStretch = int32_t{1} << 16;

// Reads every entry once: infinite marks, values that are not numbers and
// magnitudes above the limit are refused; other missing values are absent
// pairs.  The interrupt check (its function alone decides) is read once
// per kReadEvery entries.
AssignMatrixScan GraphAssign_ScanMatrix(const AssignResult *r) noexcept {
    // The sums run in locals: the answer may be stored into *r, so stores to
    // it would make every entry reload the bounds and the running counts.
    const int32_t rows = r->inputRows;
    const int32_t columns = r->inputColumns;
    const double *const *matrix = r->matrix;
    const Environment *env = r->env;
    bool anyMissing = false;
    int64_t realPairs = 0;
    double sum = 0.0, smallest = HUGE_VAL, largest = -HUGE_VAL;
    int64_t sinceCheck = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const double *row = matrix[i];
        for (int32_t first = 0; first < columns; first += kReadStretch) {
            const int32_t end = columns - first > kReadStretch ? first + kReadStretch : columns;
            sinceCheck += end - first;
            if (sinceCheck >= kReadEvery) {
                sinceCheck = 0;
                if (interruptAsked(env, interruptRuleOf(ZT_KIND_ASSIGNMENT)))
                    return {false, anyMissing, true, realPairs, sum, smallest, largest};
            }
            for (int32_t j = first; j < end; ++j) {
                const double c = row[j];
                if (IsMissing(c)) {
                    if (isInfiniteMark(c))
                        return {true, anyMissing, false, realPairs, sum, smallest, largest};
                    anyMissing = true;
                    continue;
                }
                const double a = std::fabs(c);
                if (!(a <= kAssignLimit))  // NaN included
                    return {true, anyMissing, false, realPairs, sum, smallest, largest};
                sum += a;
                smallest = std::min(smallest, c);
                largest = std::max(largest, c);
                ++realPairs;
            }
        }
    }
    return {false, anyMissing, false, realPairs, sum, smallest, largest};
}

namespace {

// The core row of a link in the orientation the method works in, and the
// link's ends in that orientation (the reversed graph when transposed).
int32_t coreRowOfLink(const AssignResult *r, const GraphLink *link) {
    return r->transposed ? r->columnOfNode[link->head->index] + 1
                         : r->rowOfNode[link->tail->index] + 1;
}
void workedEnds(const AssignResult *r, const GraphLink *link, int32_t *tail, int32_t *head) {
    *tail = r->transposed ? link->head->index : link->tail->index;
    *head = r->transposed ? link->tail->index : link->head->index;
}

bool forbiddenByUpper(const GraphLink *link, const Graph *graph) {
    return GraphLink_Upper(link, graph) <= 1e-6;
}
bool fixedByLower(const GraphLink *link, const Graph *graph) {
    return !forbiddenByUpper(link, graph) && GraphLink_Lower(link, graph) >= 0.999999;
}

// The trace of the bound fixing, in the graph's link order.
void traceFixing(AssignResult *r, const Environment *env) {
    const Graph *graph = r->graph;
    Graph_ForEachLink(graph, [&](const GraphLink *link) {
        if (link == nullptr) return;
        int32_t t = 0, h = 0;
        workedEnds(r, link, &t, &h);
        if (forbiddenByUpper(link, graph)) {
            reportText(env, ZT_SEV_TRACE, u"Fix (%d,%d) to 0 with bigM=%g", t, h, r->bigM);
            return;
        }
        if (!fixedByLower(link, graph)) return;
        reportText(env, ZT_SEV_TRACE, u"Fix (%d,%d) to 1 with bigM=%g", t, h, r->bigM);
        const int32_t row = coreRowOfLink(r, link);
        for (int64_t e = r->pairStart[row - 1]; e < r->pairStart[row]; ++e) {
            const GraphLink *other = r->pairLink[e];
            if (other == link) continue;
            workedEnds(r, other, &t, &h);
            reportText(env, ZT_SEV_TRACE, u" -- Fix (%d,%d) to 0 with bigM=%g", t, h, r->bigM);
        }
    });
}

// Keeps one pair per core row and column: the cheapest link that the bounds
// allow (the first in adjacency order among equal costs).  A link with upper
// bound at most 1e-6 is forbidden; a link fixed by a lower bound of at least
// 0.999999 forbids every other link of its core row.
void compactPairs(AssignResult *r, bool withBounds) {
    const Graph *graph = r->graph;
    int64_t w = 0;
    int64_t begin = 0;
    for (int32_t i = 1; i <= r->coreRows; ++i) {
        const int64_t stop = r->pairStart[i];
        int32_t fixedCount = 0;
        int64_t fixedEntry = -1;
        if (withBounds) {
            for (int64_t e = begin; e < stop; ++e) {
                if (fixedByLower(r->pairLink[e], graph)) {
                    ++fixedCount;
                    fixedEntry = e;
                }
            }
        }
        int64_t e = begin;
        while (e < stop) {
            const int32_t column = r->pairColumn[e];
            int64_t best = -1;
            for (; e < stop && r->pairColumn[e] == column; ++e) {
                if (withBounds) {
                    if (forbiddenByUpper(r->pairLink[e], graph)) continue;
                    if (fixedCount > 1 || (fixedCount == 1 && e != fixedEntry)) continue;
                }
                if (best < 0 || r->pairCost[e] < r->pairCost[best]) best = e;
            }
            if (best >= 0) {
                r->pairLink[w] = r->pairLink[best];
                r->pairColumn[w] = column;
                r->pairCost[w] = r->pairCost[best];
                ++w;
            }
        }
        begin = stop;
        r->pairStart[i] = w;
    }
}

// The kept pair of core row i at core column j, or -1.
int64_t findPair(const AssignResult *r, int32_t i, int32_t j) {
    int64_t lo = r->pairStart[i - 1], hi = r->pairStart[i];
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (r->pairColumn[mid] < j) lo = mid + 1;
        else hi = mid;
    }
    return lo < r->pairStart[i] && r->pairColumn[lo] == j ? lo : -1;
}

// ---- evaluation and outputs -------------------------------------------------------------

void reportBigMRows(const AssignResult *r, const Environment *env, int32_t count) {
    if (r->transposed) {
        if (count == 1) report<0x82fff2ebu>(env, ZT_SEV_NOTE, count);
        else report<0x82fff2e9u>(env, ZT_SEV_NOTE, count);
    } else {
        if (count == 1) report<0x82fff2ecu>(env, ZT_SEV_NOTE, count);
        else report<0x82fff2eau>(env, ZT_SEV_NOTE, count);
    }
}

// Steps 10 and 11: the objective, the status, times and the outputs.
// isReal(i) tells whether core row i sits on a real pair, costOf(i) its cost.
template <typename IsReal, typename CostOf>
void evaluate(AssignResult *r, const Environment *env, int32_t logLevel, IsReal isReal,
              CostOf costOf) {
    if (r->status == ZT_ASSIGNMENT_STATUS_BIG_M || r->status == ZT_ASSIGNMENT_STATUS_OPTIMAL) {
        double objective = 0.0;
        int32_t onBigM = 0;
        for (int32_t i = 1; i <= r->coreRows; ++i) {
            if (isReal(i)) {
                objective += costOf(i);
            } else {
                ++onBigM;
                r->status = ZT_ASSIGNMENT_STATUS_BIG_M;
            }
        }
        if (logWrites(logLevel, kLogSummary) && r->status == ZT_ASSIGNMENT_STATUS_BIG_M)
            reportBigMRows(r, env, onBigM);
        r->objective = objective;
    }
    r->cpuSeconds += RunTimer_CpuSeconds(r->timer);
    r->realSeconds += RunTimer_RealSeconds(r->timer);
    if (r->status == ZT_ASSIGNMENT_STATUS_OPTIMAL) {
        if (logWrites(logLevel, kLogSummary)) report<0x82fff2edu>(env, ZT_SEV_NOTE, r->objective);
        r->finalObjective = r->objective;
        r->solutionReady = 1;
    } else if (r->status == ZT_ASSIGNMENT_STATUS_BIG_M) {
        if (logWrites(logLevel, kLogSummary)) report<0x82fff2eeu>(env, ZT_SEV_NOTE, r->objective);
    }
}

// The real pairs of a matrix with missing entries, per core row in the order
// of the core columns.
void matrixPairs(AssignResult *r) {
    int64_t e = 0;
    for (int32_t i = 1; i <= r->coreRows; ++i) {
        for (int32_t j = 1; j <= r->coreColumns; ++j) {
            const double c = r->transposed ? r->matrix[j - 1][i - 1] : r->matrix[i - 1][j - 1];
            if (IsMissing(c)) continue;
            r->pairColumn[e] = j;
            r->pairCost[e] = c;
            ++e;
        }
        r->pairStart[i] = e;
    }
}

// Step 11 after the pair method: the column of each input row, -1 for none;
// a private column is no column.  pairOf(core row, core column) answers the
// kept entry of a pair, which gives a graph solve its link handle.
template <typename PairOf>
void pairOutputs(AssignResult *r, PairOf pairOf) {
    const int32_t nc = r->coreColumns;
    for (int32_t row = 0; row < r->inputRows; ++row) {
        int32_t column = -1;
        if (!r->transposed) {
            const int32_t j = r->rowAssign[row + 1];
            if (j >= 1 && j <= nc) column = j - 1;
        } else {
            const int32_t i = r->columnAssign[row + 1];
            if (i != 0) column = i - 1;
        }
        r->columnPerRow[row] = column;
        if (column < 0) continue;
        if (!pairOf(row, column)) {
            r->columnPerRow[row] = -1;
            continue;
        }
        ++r->assignedPairs;
    }
}

// Steps 6 to 11 by the pair method on pairs laid out in the result.
template <typename PairOf>
void solvePairs(AssignResult *r, const Tolerances &amounts, const Environment *env,
                int32_t logLevel, PairOf pairOf) {
    r->status = ZT_ASSIGNMENT_STATUS_OPTIMAL;
    SparseRows rows{r->pairStart, r->pairColumn, r->pairCost, r->coreColumns, r->pairColumns};
    solveSparse(r, rows, amounts, env, logLevel);
    const double *rowCost = r->rowCost;
    const int32_t nc = r->coreColumns;
    evaluate(
        r, env, logLevel, [&](int32_t i) { return r->rowAssign[i] >= 1 && r->rowAssign[i] <= nc; },
        [&](int32_t i) { return rowCost[i]; });
    if (r->status != ZT_ASSIGNMENT_STATUS_BIG_M && r->status != ZT_ASSIGNMENT_STATUS_OPTIMAL)
        return;
    pairOutputs(r, pairOf);
}

// Steps 6 to 11 on a full matrix: the dense method, every core row on a
// real pair once it ends.
void solveFullMatrix(AssignResult *r, const Tolerances &amounts, const Environment *env,
                     int32_t logLevel) {
    r->status = ZT_ASSIGNMENT_STATUS_OPTIMAL;
    const DenseRows rows{r->matrix, r->rowBuffer, r->coreColumns, r->transposed != 0, r->prices};
    solveDense(r, rows, amounts, env, logLevel);
    // The input cell of core row i and core column j.
    auto cell = [r](int32_t i, int32_t j) {
        return r->transposed ? r->matrix[j - 1][i - 1] : r->matrix[i - 1][j - 1];
    };
    evaluate(
        r, env, logLevel, [&](int32_t i) { return r->rowAssign[i] != 0; },
        [&](int32_t i) { return cell(i, r->rowAssign[i]); });
    if (r->status != ZT_ASSIGNMENT_STATUS_BIG_M && r->status != ZT_ASSIGNMENT_STATUS_OPTIMAL)
        return;
    for (int32_t row = 0; row < r->inputRows; ++row) {
        const int32_t column =
            r->transposed ? r->columnAssign[row + 1] - 1 : r->rowAssign[row + 1] - 1;
        r->columnPerRow[row] = column;
        if (column >= 0) ++r->assignedPairs;
    }
}

// A matrix solve on the set-up's reading of the entries: a refused matrix
// is answered at once, one with missing entries takes the pair method.
void solveMatrix(AssignResult *r, const AssignOptions *options) {
    const Environment *env = options->env;
    const int32_t logLevel = options->logLevel;
    const AssignMatrixScan &scan = r->matrixScan;
    if (scan.refused) {
        report<0x82fff0fdu>(env, ZT_SEV_ERROR, kAssignLimit);
        r->status = ZT_ASSIGNMENT_STATUS_BAD_VALUE;
        return;
    }
    r->bigM = 2.0 + scan.sum;
    r->realPairs = scan.realPairs;
    if (logWrites(logLevel, kLogDetail)) report<0x82fff2e8u>(env, ZT_SEV_NOTE, r->realPairs);
    const Tolerances amounts = scaledTolerances(options->tolerance, scan.smallest, scan.largest);
    if (!scan.anyMissing) {
        solveFullMatrix(r, amounts, env, logLevel);
        return;
    }
    // The set-up laid out the pair method's arrays for this matrix.
    matrixPairs(r);
    solvePairs(r, amounts, env, logLevel, [](int32_t, int32_t) { return true; });
}

// The costs of the graph's pairs from the link weights (1 for a link without
// one), and the bound on a big-M pair the trace reports.  Answers the
// comparison amounts of the solve.
Tolerances graphPairCosts(AssignResult *r, double tolerance) {
    const Graph *graph = r->graph;
    const int64_t entries = r->pairStart[r->coreRows];
    double sum = 0.0, smallest = HUGE_VAL, largest = -HUGE_VAL;
    for (int64_t e = 0; e < entries; ++e) {
        const double w = ztg::weightOrOne(GraphLink_Weight(r->pairLink[e], graph));
        r->pairCost[e] = w;
        sum += std::fabs(w);
        smallest = std::min(smallest, w);
        largest = std::max(largest, w);
    }
    r->bigM = 2.0 + sum;
    return scaledTolerances(tolerance, smallest, largest);
}

// A graph solve: the weights are checked, the pairs costed and reduced to
// one per row and column under the bounds, then the pair method runs.
void solveGraph(AssignResult *r, const AssignOptions *options) {
    const Environment *env = options->env;
    Graph *graph = r->graph;
    const int32_t check = Graph_CheckWeights(graph, kAssignLimit);
    if (check == ztg::kValueOutOfRange) {
        report<0x82fff0fau>(env, ZT_SEV_ERROR, kAssignLimit);
        r->status = ZT_ASSIGNMENT_STATUS_TOO_LARGE;
        return;
    }
    if (check == ztg::kValueMissing) {
        report<0x82fff102u>(env, ZT_SEV_ERROR);
        r->status = ZT_ASSIGNMENT_STATUS_MISSING;
        return;
    }
    const Tolerances amounts = graphPairCosts(r, options->tolerance);
    const bool withBounds = Graph_HasLinkAttr(graph, ZT_LATTR_LOWER) != 0 &&
                            Graph_HasLinkAttr(graph, ZT_LATTR_UPPER) != 0;
    if (withBounds && traceWrites(options->traceLevel, kTraceDetail)) traceFixing(r, env);
    compactPairs(r, withBounds);
    r->realPairs = Graph_LinkCount(graph);
    if (logWrites(options->logLevel, kLogDetail))
        report<0x82fff2e8u>(env, ZT_SEV_NOTE, r->realPairs);
    solvePairs(r, amounts, env, options->logLevel, [r](int32_t row, int32_t column) {
        const int64_t e =
            r->transposed ? findPair(r, column + 1, row + 1) : findPair(r, row + 1, column + 1);
        if (e < 0) return false;
        r->pairHandles[r->assignedPairs] = r->pairLink[e];
        return true;
    });
}

}  // namespace

uint32_t GraphAssign_Core(AssignResult *r, const AssignOptions *options) noexcept {
    if (r == nullptr || options == nullptr) return ZT_E_INVALID;
    if (logWrites(options->logLevel, kLogDetail)) {
        report<0x82fff2e6u>(options->env, ZT_SEV_NOTE, r->inputRows);
        report<0x82fff2e7u>(options->env, ZT_SEV_NOTE, r->inputColumns);
    }
    RunTimer_Start(r->timer);
    if (r->graph == nullptr) solveMatrix(r, options);
    else solveGraph(r, options);
    return ZT_OK;
}

}  // namespace zt
