// The stored host toolkit, as every layer reaches it.
//
// The exports (frame/exports.cpp) keep it: the toolkit last handed to
// ztextent or ztextver, the module's one process-wide value.  Declared here
// so that the text helpers can format through the host and the random
// numbers read its clock without reaching up into the frame.
#pragma once

#include "ztarbo.h"

namespace zt {

// The toolkit last handed to ztextent or ztextver; null until then.
ZtToolkit *storedToolkit() noexcept;

// Wall-clock time in seconds, from the stored toolkit's clock (0 without one).
double Clock_Read() noexcept;

}  // namespace zt
