// Inner state of the mixed-integer solver module "ztmipsv", shared by
// milp.cpp (module, instance operations, context queries) and
// milp_solve.cpp (the solve on GLPK and its callbacks).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glpk.h>

#include "host/internal.h"
#include "host/milp_branching.h"
#include "zt_milp.h"

namespace zthost::detail::milp {

inline constexpr uint64_t kModuleMagic = 0x5a544d4950535621ull;   // "ZTMIPSV!"
inline constexpr uint64_t kMilpMagic = 0x5a544d494c502121ull;     // "ZTMILP!!"
inline constexpr uint64_t kContextMagic = 0x5a544d4943545821ull;  // "ZTMICTX!"

// Option 150's hybrid pseudo-cost rule, which the stand-in applies itself.
inline constexpr int32_t kPseudoCostBranching = 4;

struct Options {
    int32_t presolve = 0;
    int32_t timeMeasure = 0;  // 0 CPU seconds, 1 real seconds
    int32_t logLevel = 0;
    int32_t branching = kPseudoCostBranching;
    int32_t scaling = 1;
    int64_t interruptEvery = 1;
    int32_t cutPoolLocal = 0;
    int32_t backtracking = 2;
    int32_t heuristics = 1;
    int64_t nodeLimit = -1;
    int64_t solutionLimit = -1;
    int32_t preprocessing = 2;
    int32_t mirCuts = 0;
    int32_t coverCuts = 0;
    int32_t cliqueCuts = 0;
    int32_t feasibilityPump = 0;
    int32_t proximitySearch = 0;
    int64_t seed = 1;
    int32_t gomoryCuts = 0;
    double timeLimit = DBL_MAX;
    double absGap = 1e-6;
    double objTolerance = 1e-7;
    double intTolerance = 1e-5;
    double relGap = 1e-4;
    double proximitySeconds = 60.0;
};

// A row over the columns: sum value[k] x[index[k]] (sense) rhs.
struct CutRow {
    uint8_t sense = 'L';
    double rhs = 0.0;
    std::vector<int32_t> index;
    std::vector<double> value;
};

struct Model {
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t sense = ZT_MILP_MINIMIZE;
    std::vector<double> objective, lower, upper;  // bounds: +-INFINITY for none
    std::vector<uint8_t> types;
    std::vector<uint8_t> senses;
    std::vector<double> rhs, ranges;
    std::vector<int64_t> columnStart;  // columns + 1
    std::vector<int32_t> rowIndex;
    std::vector<double> value;
    std::vector<int64_t> rowStart;  // the same matrix by rows, for checking solutions
    std::vector<int32_t> rowColumn;
    std::vector<double> rowValue;
    std::vector<CutRow> extraRows;  // added by AddCut outside a solve
    int64_t rowReserve = 0;
    bool contradictory = false;  // some column has lower > upper
    // The counts as bounds of the vectors' indices.
    size_t columnCount() const { return static_cast<size_t>(columns); }
    size_t rowCount() const { return static_cast<size_t>(rows); }
};

struct Results {
    int32_t status = ZT_MILP_STATUS_NONE;
    int32_t cutCount = 0;
    int32_t solutionCount = 0;
    int32_t nodeCount = 0;
    double objective = DBL_MAX;
    double rootLp = NAN;
    double seconds = 0.0;
    double rootBound = NAN;
    double solutionSeconds = 0.0;
    double bestBound = -DBL_MAX;
    double absGap = DBL_MAX;
    double relGap = DBL_MAX;
    bool hasSolution = false;
    std::vector<double> x;
};

struct MilpObject;

struct ContextObject {
    ZtMilpCallbackCtx head;
    uint64_t magic;
    MilpObject *owner;
};

// Per-node data GLPK keeps for us (zeroed when the node is made).
struct NodeData {
    int32_t visited;       // the node has been counted
    int32_t stall;         // cut rounds in a row that did not move the bound
    int32_t noMoreCuts;    // separation of fractional points given up here
    int32_t hasLast;       // lastObjective is set
    int32_t poolRounds;    // rounds that re-applied pooled rows here
    int32_t rounds;        // row-generation rounds here
    double lastObjective;  // relaxation value at the previous cut round
    BranchRecord branch;   // what the node branched on (pseudo-cost branching)
};

// Working state of one running solve (milp_solve.cpp).
struct SolveState {
    glp_tree *tree = nullptr;
    glp_prob *prob = nullptr;
    bool presolving = false;
    bool inCallback = false;       // a user callback is running
    bool inRowGeneration = false;  // AddCut may add rows now
    bool lpValid = false;          // lpX holds the current relaxation
    bool boundsValid = false;      // lower / upper hold the current node's bounds
    std::vector<double> lpX, lower, upper, candidate, heuristicX, oneBased;
    std::vector<int32_t> rowIndex1;
    std::vector<double> rowValue1;
    std::vector<int32_t> cutIndex;
    std::vector<double> cutValue;
    std::vector<double> scratch;
    std::vector<int32_t> seen;
    std::vector<CutRow> pool;  // rows from AddCut, re-applied where violated
    PseudoCosts pseudoCosts;   // the branching's history (option 150 = 4)
    int32_t nodesBeforeCurrent = 0;
    ZtMilpAbortFunction abortFunction = nullptr;
    bool stopRequested = false;
    int32_t stopStatus = 0;
    bool startOffered = false;
    bool heuristicCallAgain = true;
    int64_t callbackPoints = 0;
    int32_t rowsThisRound = 0;
    double trackedBound = 0.0;
    double startCpu = 0.0, startWall = 0.0;
    std::string termLine;
};

struct MilpObject {
    ZtMilp head;
    uint64_t magic;
    HostState *host = nullptr;
    ZtJournal *journal = nullptr;
    Options options;
    double objConstant = 0.0;
    Model model;
    bool loaded = false;
    std::vector<double> mipStart;
    bool hasMipStart = false;
    ZtMilpFeasibilityCallback feasibility = nullptr;
    void *feasibilityUser = nullptr;
    ZtMilpCutCallback cut = nullptr;
    void *cutUser = nullptr;
    ZtMilpHeuristicCallback heuristic = nullptr;
    void *heuristicUser = nullptr;
    void *interruptArgument = nullptr;
    ZtInterruptCheck interruptFunction = nullptr;
    uint32_t seedState = 1;
    Results results;
    bool solving = false;
    SolveState *active = nullptr;  // while solving
    ContextObject context{};
};

// milp.cpp
MilpObject *instanceOf(ZtMilp *milp);
void buildRowMajor(Model &model);
bool normaliseRow(int32_t columns, int64_t count, const int32_t *index, const double *value,
                  std::vector<int32_t> &outIndex, std::vector<double> &outValue,
                  std::vector<double> &scratch, std::vector<int32_t> &seen);
double rowActivity(const CutRow &row, const double *x);
double rowViolation(uint8_t sense, double rhs, double activity);
double rowTolerance(double rhs);
void resetResults(MilpObject *m);
void resetSeed(MilpObject *m);

// milp_solve.cpp
uint32_t solve(MilpObject *m);
int32_t addCut(MilpObject *m, uint8_t sense, double rhs, int64_t count, const int32_t *columns,
               const double *values, int32_t flags, const void *reserved);
void refreshBounds(MilpObject *m);
int32_t currentRowCount(MilpObject *m);
int32_t currentNonzeroCount(MilpObject *m);

}  // namespace zthost::detail::milp
