// A test-only algorithm kind for the frame's dispatch rules: a row whose
// operations record what they were called with and answer what the test
// asks, and a fixture holding a host, the stored toolkit and an extension.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/kind_table.h"
#include "host/zt_standin.h"
#include "tests/support/kind_fixture.h"
#include "ztarbo.h"

namespace fake {

// The options object this kind allocates in an environment's pool. env is the environment it
// belongs to, so results made from it come from that same pool. intValue and doubleValue are the
// fields that getInt/setInt and getDouble/setDouble read and write.
struct Options {
    Environment *env;
    uint32_t intValue;
    double doubleValue;
};

// Made only by makeResult. env is kept so resultFree can give the block back to the pool it came
// from. serial is the value of state.solves just after the increment, so the first solve's result
// has serial 1.
struct Result {
    Environment *env;
    int32_t serial;  // which solve made it
};

// What the fake operations saw and what they answer.
struct State {
    // Operation names in call order, one push per call. loadMcfData records "load1" to "load3"
    // rather than a shared name.
    std::vector<std::string> calls;
    // When nonzero, resultFree returns this status before freeing, so the result stays allocated
    // and resultsAlive is not decremented.
    uint32_t resultFreeStatus = 0;
    // When nonzero, optionsFree returns this before anything else, so the options stay allocated
    // and counted in optionsAlive.
    uint32_t optionsFreeStatus = 0;
    uint32_t optionsCreateStatus = 0;  // nonzero: the constructor fails with it
    // makeResult writes this into every solve's status, even when it still hands back a result;
    // solveKept returns it directly.
    uint32_t solveStatus = 0;
    // makeResult still counts the solve and sets the status, but returns null without allocating.
    bool solveAnswersNull = false;
    // Returned only by resizeKept.
    uint32_t resizeStatus = 0;
    // Returned by the plain getters, setters, loaders, setBounds, tracePath and resolveMcf. Each
    // acts first and then returns it, so a nonzero status does not undo a write.
    uint32_t getterStatus = 0;
    // What getCount answers, whatever id it is asked about.
    uint64_t count = 7;
    // Counts every makeResult call, including ones that answer null, and supplies each result's
    // serial.
    int32_t solves = 0;
    // Live counts. A test that sees them back at zero knows every result and option the frame made
    // was freed through this row.
    int32_t resultsAlive = 0;
    int32_t optionsAlive = 0;
    // the last arguments seen
    uint32_t id = 0;
    uint64_t capacity = 0;
    const void *pointer = nullptr;
    const void *pointer2 = nullptr;
    // Reused by many operations. Some pack several arguments into this one value; see
    // solveEigenMatrix.
    int64_t number = 0;
    int64_t number2 = 0;
    double real = 0.0;

    // A linear scan that is true if the name was recorded any number of times.
    bool called(const std::string &name) const {
        for (const std::string &c : calls)
            if (c == name) return true;
        return false;
    }
};

// An inline variable, so every file that includes this header shares this one object.
// FrameTest::SetUp resets it before each test.
inline State state;

// Every solve that makes a new result goes through here. The status is set before the null check,
// so a null answer can carry any status, including 0.
inline Result *makeResult(Options *options, uint32_t *status) {
    state.solves++;
    *status = state.solveStatus;
    if (state.solveAnswersNull) return nullptr;
    auto *r = static_cast<Result *>(
        options->env->pool->Allocate(options->env->pool, sizeof(Result), ZT_POOL_ZERO_FILL));
    r->env = options->env;
    r->serial = state.solves;
    state.resultsAlive++;
    return r;
}

// ---- options
inline void *optionsCreate(Environment *env, uint32_t *status) {
    // Checked before allocating, so a forced failure uses no pool memory and leaves optionsAlive
    // unchanged.
    state.calls.push_back("optionsCreate");
    if (state.optionsCreateStatus != 0) {
        *status = state.optionsCreateStatus;
        return nullptr;
    }
    auto *o = static_cast<Options *>(env->pool->Allocate(env->pool, sizeof(Options), 0));
    // A failed pool allocation is answered as ZT_E_NOMEM, which is how an allocation fault sweep
    // shows up here.
    if (o == nullptr) {
        *status = ZT_E_NOMEM;
        return nullptr;
    }
    *o = Options{env, 1, 0.5};
    state.optionsAlive++;
    *status = 0;
    return o;
}
// This does not look at optionsCreateStatus. It copies every field and then repoints env to the
// target environment, so results solved with the copy are allocated there.
inline void *optionsCopy(Environment *env, const void *source, uint32_t *status) {
    state.calls.push_back("optionsCopy");
    auto *o = static_cast<Options *>(env->pool->Allocate(env->pool, sizeof(Options), 0));
    if (o == nullptr) {
        *status = ZT_E_NOMEM;
        return nullptr;
    }
    *o = *static_cast<const Options *>(source);
    o->env = env;
    state.optionsAlive++;
    *status = 0;
    return o;
}
// Only intValue goes back to its starting value of 1; doubleValue keeps whatever was set.
inline void optionsReset(void *options) {
    state.calls.push_back("optionsReset");
    static_cast<Options *>(options)->intValue = 1;
}
// On success the count is lowered before the free, and the status of zt::Options_FreeChecked is
// passed on unchanged.
inline uint32_t optionsFree(void *options) {
    state.calls.push_back("optionsFree");
    if (state.optionsFreeStatus != 0) return state.optionsFreeStatus;
    state.optionsAlive--;
    return zt::Options_FreeChecked(options);
}
// The getters and setters record the id and touch the Options field directly.
inline uint32_t getInt(void *options, uint32_t id, uint32_t *value) {
    state.calls.push_back("getInt");
    state.id = id;
    *value = static_cast<Options *>(options)->intValue;
    return state.getterStatus;
}
inline uint32_t setInt(void *options, uint32_t id, uint32_t value) {
    state.calls.push_back("setInt");
    state.id = id;
    static_cast<Options *>(options)->intValue = value;
    return state.getterStatus;
}
inline uint32_t getDouble(void *options, uint32_t id, double *value) {
    state.calls.push_back("getDouble");
    state.id = id;
    *value = static_cast<Options *>(options)->doubleValue;
    return state.getterStatus;
}
inline uint32_t setDouble(void *options, uint32_t id, double value) {
    state.calls.push_back("setDouble");
    state.id = id;
    static_cast<Options *>(options)->doubleValue = value;
    return state.getterStatus;
}
inline uint32_t setCallbackData(void *, uint32_t id, void *pointer) {
    state.calls.push_back("setCallbackData");
    state.id = id;
    state.pointer = pointer;
    return state.getterStatus;
}
// The function pointer is stored as a data pointer so a test can compare it with the function it
// passed in.
inline uint32_t setCallbackFunction(void *, uint32_t id, void (*function)(void)) {
    state.calls.push_back("setCallbackFunction");
    state.id = id;
    state.pointer = reinterpret_cast<const void *>(function);
    return state.getterStatus;
}
// Answers 77 and 7.5 whatever the key, so a test can check the value reached the caller.
inline uint32_t getSolverInt(void *, uint32_t key, uint32_t *value) {
    state.calls.push_back("getSolverInt");
    state.id = key;
    *value = 77;
    return state.getterStatus;
}
inline uint32_t getSolverDouble(void *, uint32_t key, double *value) {
    state.calls.push_back("getSolverDouble");
    state.id = key;
    *value = 7.5;
    return state.getterStatus;
}
inline uint32_t setSolverInt(void *, uint32_t key, uint32_t value) {
    state.calls.push_back("setSolverInt");
    state.id = key;
    state.number = value;
    return state.getterStatus;
}
inline uint32_t setSolverDouble(void *, uint32_t key, double value) {
    state.calls.push_back("setSolverDouble");
    state.id = key;
    state.real = value;
    return state.getterStatus;
}
// number2 is the serial of the result the bounds went to, so a test can tell which of several
// results was used.
inline uint32_t setBounds(void *result, uint32_t which, int32_t count, const int32_t *indices,
                          const double *values) {
    state.calls.push_back("setBounds");
    state.id = which;
    state.number = count;
    state.pointer = indices;
    state.pointer2 = values;
    state.number2 = static_cast<Result *>(result)->serial;
    return state.getterStatus;
}

// ---- solves
inline void *solve(Graph *graph, void *options, uint32_t *status) {
    // pointer holds the graph so a test can check the frame passed through the graph it was given.
    state.calls.push_back("solve");
    state.pointer = graph;
    return makeResult(static_cast<Options *>(options), status);
}
// Reports the kept result's serial in number and makes no new result.
inline uint32_t resizeKept(Graph *graph, void *result) {
    state.calls.push_back("resizeKept");
    state.pointer = graph;
    state.number = static_cast<Result *>(result)->serial;
    return state.resizeStatus;
}
// Reuses the result it is given. It neither calls makeResult nor increments solves.
inline uint32_t solveKept(Graph *graph, void *, void *result) {
    state.calls.push_back("solveKept");
    state.pointer = graph;
    state.number = static_cast<Result *>(result)->serial;
    return state.solveStatus;
}
inline uint32_t solveStore(Graph *graph, void *options, void **resultField) {
    state.calls.push_back("solveStore");
    state.pointer = graph;
    // The field was cleared before the solve.
    state.number = *resultField == nullptr ? 0 : 1;
    uint32_t status = 0;
    *resultField = makeResult(static_cast<Options *>(options), &status);
    return status;
}
inline void *solveNetwork(NetArrays *network, void *options, uint32_t *status) {
    state.calls.push_back("solveNetwork");
    state.pointer = network;
    return makeResult(static_cast<Options *>(options), status);
}
// number and number2 hold rows and columns; pointer holds the matrix.
inline void *solveAssignmentMatrix(int32_t rows, int32_t columns, const double *const *matrix,
                                   void *options, uint32_t *status) {
    state.calls.push_back("solveAssignmentMatrix");
    state.number = rows;
    state.number2 = columns;
    state.pointer = matrix;
    return makeResult(static_cast<Options *>(options), status);
}
inline void *solveEigenMatrix(uint32_t rows, uint32_t columns, uint32_t nonzeros,
                              const int32_t *rowStarts, const int32_t *, const int32_t *,
                              const double *values, void *options, uint32_t *status) {
    state.calls.push_back("solveEigenMatrix");
    // Packs three sizes into one value: rows 3, columns 4 and nonzeros 5 give 3004005. This reads
    // back unambiguously only while columns and nonzeros stay below 1000.
    state.number = rows * 1000000LL + columns * 1000LL + nonzeros;
    state.pointer = rowStarts;
    state.pointer2 = values;
    return makeResult(static_cast<Options *>(options), status);
}
// ZT_LP_ARGS_DECL brings in the LP arrays as named parameters. The void casts silence
// unused-parameter warnings for the ones not recorded.
inline void *solveMcfFromLp(ZT_LP_ARGS_DECL, void *options, uint32_t *status) {
    state.calls.push_back("solveMcfFromLp");
    (void)cost, (void)colLB, (void)colUB, (void)rhs, (void)range, (void)rowSense, (void)matVal;
    (void)matInd, (void)matCnt;
    // Uses the same packing as solveEigenMatrix, in the order columns, rows, nonzeros.
    state.number = nOrigCols * 1000000LL + nOrigRows * 1000LL + nOrigNonzeros;
    state.pointer = matBeg;
    return makeResult(static_cast<Options *>(options), status);
}
inline void *buildMcfFromLp(ZT_LP_ARGS_DECL, void *options, uint32_t *status) {
    state.calls.push_back("buildMcfFromLp");
    (void)nOrigRows, (void)nOrigNonzeros, (void)colLB, (void)colUB, (void)rhs, (void)range;
    (void)rowSense, (void)matVal, (void)matInd, (void)matCnt, (void)matBeg;
    state.number = nOrigCols;
    state.pointer = cost;
    return makeResult(static_cast<Options *>(options), status);
}
// Records only nNetRows and scale from the network arguments.
inline void *buildMcfFromLpNet(ZT_LP_ARGS_DECL, ZT_LP_NET_ARGS_DECL, void *options,
                               uint32_t *status) {
    state.calls.push_back("buildMcfFromLpNet");
    (void)nOrigCols, (void)nOrigRows, (void)nOrigNonzeros, (void)cost, (void)colLB, (void)colUB;
    (void)rhs, (void)range, (void)rowSense, (void)matVal, (void)matInd, (void)matCnt;
    (void)matBeg, (void)netRows, (void)nNetCols, (void)netCols, (void)reflect;
    state.number = nNetRows;
    state.pointer = scale;
    return makeResult(static_cast<Options *>(options), status);
}
// One instance per loadMcfData slot. What is the slot index plus one, so slot 0 records "load1".
template <int What>
uint32_t loadMcfData(void *result, int32_t count, const int32_t *columns, const double *values) {
    state.calls.push_back("load" + std::to_string(What));
    state.number = count;
    state.pointer = columns;
    state.pointer2 = values;
    state.number2 = static_cast<Result *>(result)->serial;
    return state.getterStatus;
}
inline uint32_t resolveMcf(void *result, void *options) {
    state.calls.push_back("resolveMcf");
    state.number = static_cast<Result *>(result)->serial;
    state.pointer = options;
    return state.getterStatus;
}

// ---- results
inline uint32_t resultFree(void *result) {
    state.calls.push_back("resultFree");
    if (state.resultFreeStatus != 0) return state.resultFreeStatus;
    state.resultsAlive--;
    // env is read before the free because the result's own memory goes back to that environment's
    // pool.
    Environment *env = static_cast<Result *>(result)->env;
    env->pool->Free(env->pool, result);
    return 0;
}
inline uint32_t getIntResult(void *result, uint32_t id, int32_t *value) {
    state.calls.push_back("getIntResult");
    state.id = id;
    *value = static_cast<Result *>(result)->serial;
    return state.getterStatus;
}
inline uint32_t getDoubleResult(void *result, uint32_t id, double *value) {
    state.calls.push_back("getDoubleResult");
    state.id = id;
    *value = static_cast<Result *>(result)->serial + 0.25;
    return state.getterStatus;
}
// Writes the status and still returns count when that status is nonzero.
inline uint64_t getCount(void *, uint32_t id, uint32_t *status) {
    state.calls.push_back("getCount");
    state.id = id;
    *status = state.getterStatus;
    return state.count;
}
// The array getters record the capacity and buffer but write nothing into the buffer.
inline uint32_t getIntArray(void *, uint32_t id, uint64_t capacity, int32_t *buffer) {
    state.calls.push_back("getIntArray");
    state.id = id;
    state.capacity = capacity;
    state.pointer = buffer;
    return state.getterStatus;
}
inline uint32_t getDoubleArray(void *, uint32_t id, uint64_t capacity, double *buffer) {
    state.calls.push_back("getDoubleArray");
    state.id = id;
    state.capacity = capacity;
    state.pointer = buffer;
    return state.getterStatus;
}
inline uint32_t getLinks(void *, uint32_t id, uint64_t capacity, GraphLink **buffer) {
    state.calls.push_back("getLinks");
    state.id = id;
    state.capacity = capacity;
    state.pointer = buffer;
    return state.getterStatus;
}
// Answers the result itself as the handle.
inline void *getHandle(void *result, uint32_t id, uint32_t *status) {
    state.calls.push_back("getHandle");
    state.id = id;
    *status = state.getterStatus;
    return result;
}
inline uint32_t tracePath(void *, int32_t source, int32_t target, const int32_t *predecessors,
                          int32_t *path, uint32_t *length) {
    state.calls.push_back("tracePath");
    state.number = source;
    state.number2 = target;
    state.pointer = predecessors;
    // Writes one entry, so the path buffer must have room for at least one element.
    path[0] = source;
    *length = 1;
    return state.getterStatus;
}
inline uint32_t getMcfBasis(void *, uint8_t *columnStatuses, uint8_t *rowStatuses) {
    state.calls.push_back("getMcfBasis");
    state.pointer = columnStatuses;
    state.pointer2 = rowStatuses;
    return state.getterStatus;
}

// A row with every operation but the kept-result and self-storing solves.
inline zt::KindOps fullRow() {
    // Value-initialised, so every operation not assigned stays null. In this row that means
    // resizeKept, solveKept and solveStore.
    zt::KindOps row{};
    row.optionsCreate = optionsCreate;
    row.optionsCopy = optionsCopy;
    row.optionsReset = optionsReset;
    row.optionsFree = optionsFree;
    row.getInt = getInt;
    row.setInt = setInt;
    row.getDouble = getDouble;
    row.setDouble = setDouble;
    row.setCallbackData = setCallbackData;
    row.setCallbackFunction = setCallbackFunction;
    row.getSolverInt = getSolverInt;
    row.getSolverDouble = getSolverDouble;
    row.setSolverInt = setSolverInt;
    row.setSolverDouble = setSolverDouble;
    row.setBounds = setBounds;
    row.solve = solve;
    row.solveNetwork = solveNetwork;
    row.solveAssignmentMatrix = solveAssignmentMatrix;
    row.solveEigenMatrix = solveEigenMatrix;
    row.solveMcfFromLp = solveMcfFromLp;
    row.buildMcfFromLp = buildMcfFromLp;
    row.buildMcfFromLpNet = buildMcfFromLpNet;
    row.loadMcfData[0] = loadMcfData<1>;
    row.loadMcfData[1] = loadMcfData<2>;
    row.loadMcfData[2] = loadMcfData<3>;
    row.resolveMcf = resolveMcf;
    row.resultFree = resultFree;
    row.getIntResult = getIntResult;
    row.getDoubleResult = getDoubleResult;
    row.getCount = getCount;
    row.getIntArray = getIntArray;
    row.getDoubleArray = getDoubleArray;
    row.getLinks = getLinks;
    row.getHandle = getHandle;
    row.tracePath = tracePath;
    row.getMcfBasis = getMcfBasis;
    return row;
}

// The least a kind needs to make instances: options and their free, a solve
// and its result free.
inline zt::KindOps minimalRow() {
    // Every other operation is null, for tests of how the frame handles operations a kind lacks.
    zt::KindOps row{};
    row.optionsCreate = optionsCreate;
    row.optionsFree = optionsFree;
    row.solve = solve;
    row.resultFree = resultFree;
    return row;
}

// Puts a row in place of a kind's for the life of the object (null: the
// kind has no row).
class ScopedRow {
public:
    // The row is copied into row_, so the pointer handed to the table stays valid for this
    // object's lifetime even if the caller's row was a temporary. previous_ is whatever the
    // replace call answered, and the destructor puts it back.
    ScopedRow(int32_t kind, const zt::KindOps *row) : kind_(kind) {
        if (row != nullptr) {
            row_ = *row;
            previous_ = zt::replaceKindOpsForTesting(kind, &row_);
        } else {
            previous_ = zt::replaceKindOpsForTesting(kind, nullptr);
        }
    }
    ScopedRow(int32_t kind, const zt::KindOps &row) : ScopedRow(kind, &row) {}
    ~ScopedRow() { zt::replaceKindOpsForTesting(kind_, previous_); }
    // Copying is deleted because the table points into row_ of this object, and a copy would
    // restore previous_ a second time.
    ScopedRow(const ScopedRow &) = delete;
    ScopedRow &operator=(const ScopedRow &) = delete;
    // Edits made through this reference change the registered row, since the table points at row_.
    zt::KindOps &row() { return row_; }

private:
    int32_t kind_;
    zt::KindOps row_{};
    const zt::KindOps *previous_ = nullptr;
};

// The extension fixture, with the fake kinds' state cleared before each test.
class FrameTest : public kindtest::ExtensionFixture {
protected:
    explicit FrameTest(zthost::Config config = {}) : ExtensionFixture(config) {}

    void SetUp() override {
        // The state is cleared before the base setup, so any fake operation that runs during that
        // setup is recorded in the fresh state rather than wiped.
        state = State{};
        ExtensionFixture::SetUp();
    }

    Environment *extEnv() const { return ext->priv->env; }

    Instance *create(int32_t kind, uint32_t expectedStatus = 0) {
        // Starts nonzero, so a slot that never writes the status fails the check whenever zero is
        // expected.
        uint32_t status = 0xDEADu;
        Instance *instance = slots().instanceCreate(ext, kind, &status);
        // The instance is returned even if the expectation fails, so the caller still owns it and
        // can free it.
        EXPECT_EQ(status, expectedStatus);
        return instance;
    }
};

}  // namespace fake
