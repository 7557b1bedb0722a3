// Option entry points: the frame checks the instance and hands the call to
// the option operations of the instance's kind.  An operation the kind's
// row lacks answers 0x803fc003, as does a kind without a row.
#include "frame/entries.h"
#include "frame/instance.h"
#include "frame/kind_table.h"

namespace zt {

namespace {

// Hands the call to one option operation of the instance's kind (a member
// of KindOps); ZT_E_INVALID when the instance, its options, its row or the
// operation is missing.
template <auto Slot, typename... Args>
uint32_t throughRow(Instance *instance, Args... args) {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->*Slot == nullptr) return ZT_E_INVALID;
    return (row->*Slot)(instance->options, args...);
}

}  // namespace

uint32_t Instance_ResetOptions(Instance *instance) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->optionsReset == nullptr) return ZT_E_INVALID;
    row->optionsReset(instance->options);
    return ZT_OK;
}

uint32_t Instance_GetIntOption(Instance *instance, uint32_t id, uint32_t *value) noexcept {
    if (value == nullptr) return ZT_E_INVALID;
    return throughRow<&KindOps::getInt>(instance, id, value);
}

uint32_t Instance_GetDoubleOption(Instance *instance, uint32_t id, double *value) noexcept {
    if (value == nullptr) return ZT_E_INVALID;
    return throughRow<&KindOps::getDouble>(instance, id, value);
}

uint32_t Instance_SetIntOption(Instance *instance, uint32_t id, uint32_t value) noexcept {
    return throughRow<&KindOps::setInt>(instance, id, value);
}

uint32_t Instance_SetDoubleOption(Instance *instance, uint32_t id, double value) noexcept {
    return throughRow<&KindOps::setDouble>(instance, id, value);
}

// Id 500 is the interrupt-check argument, kept in the Environment for every
// kind; 501 the per-solution callback argument of the kinds that have one.
// No other id takes a data pointer (in particular not 600, the interrupt
// function, which only slot 15 sets).
uint32_t Instance_SetCallbackData(Instance *instance, uint32_t id, void *pointer) noexcept {
    Environment *env = environmentOf(instance);
    if (env == nullptr) return ZT_E_INVALID;
    if (id == ZT_OPT_INTERRUPT_ARG) {
        env->interruptArg = pointer;
        return ZT_OK;
    }
    if (id == ZT_OPT_CALLBACK_ARG) {
        return throughRow<&KindOps::setCallbackData>(instance, id, pointer);
    }
    return ZT_E_INVALID;
}

// Id 600 is the interrupt-check function, 601 the per-solution callback;
// any other id is ignored quietly.
uint32_t Instance_SetCallbackFunction(Instance *instance, uint32_t id,
                                      void (*function)(void)) noexcept {
    Environment *env = environmentOf(instance);
    if (env == nullptr) return ZT_E_INVALID;
    if (id == ZT_OPT_INTERRUPT_FN) {
        env->interruptFn = reinterpret_cast<ZtInterruptCheck>(function);
        return ZT_OK;
    }
    if (id == ZT_OPT_CALLBACK_FN) {
        return throughRow<&KindOps::setCallbackFunction>(instance, id, function);
    }
    return ZT_OK;
}

// Options that the travelling salesman hands on to the mixed-integer solver.
uint32_t Instance_GetSolverIntOption(Instance *instance, uint32_t key, uint32_t *value) noexcept {
    if (value == nullptr) return ZT_E_INVALID;
    return throughRow<&KindOps::getSolverInt>(instance, key, value);
}

uint32_t Instance_GetSolverDoubleOption(Instance *instance, uint32_t key, double *value) noexcept {
    if (value == nullptr) return ZT_E_INVALID;
    return throughRow<&KindOps::getSolverDouble>(instance, key, value);
}

uint32_t Instance_SetSolverIntOption(Instance *instance, uint32_t key, uint32_t value) noexcept {
    return throughRow<&KindOps::setSolverInt>(instance, key, value);
}

uint32_t Instance_SetSolverDoubleOption(Instance *instance, uint32_t key, double value) noexcept {
    return throughRow<&KindOps::setSolverDouble>(instance, key, value);
}

// Per-link bounds of the travelling salesman (which 2 lower, 3 upper); they
// live in the kept result, so they can be set only after a first solve.
uint32_t Instance_SetTspBounds(Instance *instance, uint32_t which, int32_t count,
                               const int32_t *indices, const double *values) noexcept {
    const KindOps *row = rowWithOptions(instance);
    if (row == nullptr || row->setBounds == nullptr || instance->result == nullptr) {
        return ZT_E_INVALID;
    }
    if ((which != 2 && which != 3) || values == nullptr) return ZT_E_INVALID;
    return row->setBounds(instance->result, which, count, indices, values);
}

}  // namespace zt
