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

}  // namespace zt
