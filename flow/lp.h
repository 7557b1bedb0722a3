// The flow's bridge to linear programs: the extraction of network rows
// (a linked sparse matrix of the candidate rows and the greedy and column
// heuristics over it), the network built from network rows and columns,
// the build and solve entries, the loads by column, the basis construction
// and the export of basis statuses, primal and dual values by column and
// row.
#pragma once

#include <cstdint>

#include "flow/mcf.h"
#include "zt_graph.h"

namespace zt {

// One tolerance decides whether a scaled entry is +1 or -1: the test for a
// pure network and the end detection of the network builder use it alike,
// so they never disagree about a column.
inline constexpr double kLpUnitTol = 1e-10;
// LP bounds at or beyond these are infinite for the builders' tests.
inline constexpr double kLpInf = 1e20;

// A column bound as the flow network takes it: at or beyond the largest
// double (the infinity of a linear program), the host's missing value M
// (lower) or I (upper), which the network reads as infinite; any other
// value as it is.  The network builder and the loads by column read
// bounds through these.
double Lp_NetworkLower(double lb) noexcept;
double Lp_NetworkUpper(double ub) noexcept;
// A column with an infinite lower and a finite upper bound enters the
// network with its sign turned (cost, bounds and entries).
inline bool Lp_ColumnNegated(double lb, double ub) { return lb <= -kLpInf && ub < kLpInf; }

// ---- extraction matrix --------------------------------------------------------

struct NetExRowState {
    int32_t deleted;
    int32_t reflected;
    int32_t conflicts;
    int32_t reflConflicts;
    int32_t fixed;
};
struct NetExColState {
    int32_t pos;  // entries in live rows with a current value >= 0
    int32_t neg;  // ... below 0
};
struct NetExElement;
struct NetExRowRec {
    int32_t index;
    NetExElement *first;
    NetExRowRec *next;
    NetExElement *last;
    int32_t lpRow;
    double scale;
    int32_t count;
    NetExRowState *state;
};
struct NetExColRec {
    int32_t index;
    NetExElement *first;
    NetExColRec *next;
    NetExElement *last;
    int32_t lpCol;
    int32_t count;
    NetExColState *state;
};
struct NetExElement {
    double value;
    NetExElement *nextInRow;
    NetExElement *nextInCol;
    NetExRowRec *row;
    NetExColRec *col;
};
struct NetExMatrix {
    Environment *env;
    int32_t elementCount;
    NetExElement *elements;
    int32_t lpRows;
    int32_t candRows;
    NetExRowRec *rows;
    int32_t lpCols;
    int32_t candCols;
    NetExColRec *cols;
};

// The matrix arrays are checked by the caller (every entry of a column
// inside the nonzero count, every row index inside the row count).
NetExMatrix *NetEx_BuildMatrixByCols(Environment *env, int32_t printLevel, int32_t nCols,
                                     int32_t nRows, int32_t nNonzeros, const double *matVal,
                                     const int32_t *matInd, const int32_t *matCnt,
                                     const int32_t *matBeg, const uint8_t *senses,
                                     uint32_t *status) noexcept;
NetExMatrix *NetEx_BuildMatrixByRows(Environment *env, int32_t printLevel, int32_t nCols,
                                     int32_t nRows, int32_t nNonzeros, const double *matVal,
                                     const int32_t *matInd, const int32_t *matCnt,
                                     const int32_t *matBeg, const uint8_t *senses,
                                     uint32_t *status) noexcept;
void NetEx_DestroyMatrix(NetExMatrix *matrix) noexcept;

// ---- network row extraction -----------------------------------------------------

struct NetExOptions {
    Environment *env;
    int32_t printLevel;  // 2
    int32_t level1;      // 1
    int32_t layout;      // 3: 0 by columns, 1 by rows
    int32_t heuristic;   // 4: 0 both, 1 greedy, 2 column heuristic
};

struct NetExResult {
    Environment *env;
    NetExRowState *rowStates;
    NetExColState *colStates;
    NetExMatrix *matrix;
    int32_t live;
    int32_t level1;
    Environment *outEnv;
    int32_t keptRowCount;
    int32_t keptColCount;
    int32_t *keptRows;
    int32_t *reflect;
    double *scales;
    int32_t *keptCols;
    const uint8_t *senses;
    int32_t allRows;
    int32_t lpRows;
    int32_t lpCols;
};

NetExOptions *NetEx_CreateOptions(Environment *env, uint32_t *status) noexcept;
uint32_t NetEx_SetOption(NetExOptions *options, int32_t id, int32_t value) noexcept;
NetExResult *NetEx_Detect(int32_t nCols, int32_t nRows, int32_t nNonzeros, const double *matVal,
                          const int32_t *matInd, const int32_t *matCnt, const int32_t *matBeg,
                          const uint8_t *rowSense, NetExOptions *options,
                          uint32_t *status) noexcept;
uint32_t NetEx_FindNetworkRows(NetExResult *result, NetExOptions *options) noexcept;
uint32_t NetEx_ReleaseWork(NetExResult *result) noexcept;
uint32_t NetEx_DestroyResult(NetExResult *result) noexcept;

// ---- network from linear-program rows -------------------------------------------

// The network part: rows (nodes), columns, reflections and row scales.
struct LpNetPart {
    int32_t nNetRows;
    const int32_t *netRows;
    int32_t nNetCols;
    const int32_t *netCols;
    const int32_t *reflect;
    const double *scale;
};

// Builds the network; linkColumns (nNetCols entries, the caller's) receives
// the LP column of every link in link order and *linkCount the number of
// links: columns with no end, with ends that do not make a link, or with a
// significant entry in a network row that is not the row's +1 or -1 (a
// value that is not a number included) or a network row stored twice yield
// none and are left out of the list.
NetArrays *LpNet_Build(Environment *env, int32_t traceLevel, const LpInput &lp,
                       const LpNetPart &net, int32_t *linkColumns, int32_t *linkCount,
                       uint32_t *status) noexcept;

// Checks the LP arrays (and the network part when given): counts, null
// arrays, column starts and counts inside the nonzero count, row indices
// inside the row count, row senses, network rows and columns in range and
// without repeats, row scales.  0 or 0x803fc003.
uint32_t Lp_CheckInput(const LpInput &lp, const LpNetPart *net) noexcept;

// ---- entries for linear programs ------------------------------------------------

MCF *Mcf_SolveLp(const LpInput &lp, McfOptions *options, uint32_t *status) noexcept;
MCF *Mcf_BuildFromLp(const LpInput &lp, McfOptions *options, uint32_t *status) noexcept;
MCF *Mcf_BuildFromLpNet(const LpInput &lp, const LpNetPart &net, McfOptions *options,
                        uint32_t *status) noexcept;

// ---- loads and index maps ------------------------------------------------------

// Loads by LP column for a record built from a linear program (through the
// record's map of links to columns), by link otherwise; values are indexed
// by column (link).
uint32_t Mcf_LoadCosts(MCF *record, int32_t count, const int32_t *indices,
                       const double *values) noexcept;
uint32_t Mcf_LoadLowerBounds(MCF *record, int32_t count, const int32_t *indices,
                             const double *values) noexcept;
uint32_t Mcf_LoadUpperBounds(MCF *record, int32_t count, const int32_t *indices,
                             const double *values) noexcept;
uint32_t Mcf_SetIndexMaps(MCF *record, McfOptions *options, int32_t columnCount, int32_t rowCount,
                          const int32_t *columnMap, const int32_t *rowMap) noexcept;

// ---- basis construction ---------------------------------------------------------

// 0, 60 (no basis, message 0x82fff263) or 0x803fc002; the record is
// unchanged unless 0.  With a poll it reads the stop as it goes: a stop
// answers 0 with the poll stopped and the record unchanged.
uint32_t Mcf_ConstructBasis(MCF *record, const McfOptions *options,
                            McfPoll *poll = nullptr) noexcept;
int32_t Mcf_UfFind(int32_t element, int32_t *uf) noexcept;
void Mcf_UfUnion(int32_t a, int32_t b, int32_t *uf) noexcept;

// ---- export by column and row ---------------------------------------------------

// Whether a column enters the network with its sign turned: as the build
// decided it from the program's bounds, or as a later load of bounds
// turned it.
bool Mcf_ColumnNegated(const MCF *record, int32_t column) noexcept;
uint32_t Mcf_GetPrimal(const MCF *record, double *out) noexcept;
uint32_t Mcf_GetDual(const MCF *record, double *out) noexcept;
// Result arrays 1400 to 1403 of a record built from a linear program.
uint32_t Mcf_GetLpArray(MCF *record, int32_t id, double *out) noexcept;
uint32_t Mcf_GetBasis(MCF *record, uint8_t *columnStatus, uint8_t *rowStatus) noexcept;

}  // namespace zt
