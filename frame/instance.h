// Helpers of the Environment that the extension and its instances share.
#pragma once

#include <cstdint>

#include "ztarbo.h"

namespace zt {

// Stores the line width and rebuilds the dash line: all 1024 units spaces,
// then for a positive width min(width, 1022) - 6 dashes and a terminating 0
// (an empty line when that is not positive).  A width below 1 leaves the
// line unused.
void Environment_SetLineWidth(Environment *env, int32_t width) noexcept;

// The private block and Environment of an extension or instance, or null.
inline Environment *environmentOf(const Extension *ext) noexcept {
    return ext != nullptr && ext->priv != nullptr ? ext->priv->env : nullptr;
}
inline Environment *environmentOf(const Instance *instance) noexcept {
    return instance != nullptr && instance->priv != nullptr ? instance->priv->env : nullptr;
}

// The rules under which a solve reads the host's interrupt check.  Each
// kind's rule is named once, in the kind table (interruptRuleOf of
// frame/kind_table.h); a kind that runs another inside its own solve hands
// its rule on through that kind's options.
enum class InterruptRule : int32_t {
    Function,             // called whenever its function is set, with its argument, null too
    FunctionAndArgument,  // called only when both its function and its argument are set
    Never,                // the solve never calls the check
};

// Whether the host's interrupt check asks the running solve to stop, read
// under the solve's rule: the check is called with its argument alone.
inline bool interruptAsked(const Environment *env, InterruptRule rule) noexcept {
    if (env == nullptr || env->interruptFn == nullptr || rule == InterruptRule::Never) return false;
    if (rule == InterruptRule::FunctionAndArgument && env->interruptArg == nullptr) return false;
    return env->interruptFn(env->interruptArg) != 0;
}

// The settings an extension and an instance take alike, stored in the
// Environment of owner (an Extension or an Instance); ZT_E_INVALID when it
// has none.
template <typename Owner>
uint32_t setJournalOf(const Owner *owner, ZtJournal *journal) noexcept {
    Environment *env = environmentOf(owner);
    if (env == nullptr) return ZT_E_INVALID;
    env->journal = journal;
    return ZT_OK;
}

template <typename Owner>
uint32_t setLineWidthOf(const Owner *owner, int32_t width) noexcept {
    Environment *env = environmentOf(owner);
    if (env == nullptr) return ZT_E_INVALID;
    Environment_SetLineWidth(env, width);
    return ZT_OK;
}

template <typename Owner>
uint32_t setInterruptCheckOf(const Owner *owner, void *argument,
                             ZtInterruptCheck function) noexcept {
    Environment *env = environmentOf(owner);
    if (env == nullptr) return ZT_E_INVALID;
    env->interruptArg = argument;
    env->interruptFn = function;
    return ZT_OK;
}

}  // namespace zt
