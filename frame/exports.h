// The module's one process-wide value, the stored host toolkit, and the
// factory's way of telling the host session about a failure.
#pragma once

#include <cstdint>

#include "ztarbo.h"

namespace zt {

// The toolkit last handed to ztextent or ztextver; null until then.
ZtToolkit *storedToolkit() noexcept;

// Hands severity, status and the remaining arguments to the session's
// ReportStatus as an argument list.  A null session is silent.
uint32_t Session_ReportStatus(ZtSession *session, int32_t severity, int32_t status, ...) noexcept;

// Module version answers of the exports and the Extension.
inline constexpr uint64_t kExportVersionMajor = 5;
inline constexpr uint64_t kExportVersionMinor = 1;
inline constexpr uint64_t kInterfaceVersion[3] = {5, 1, 1};
inline constexpr uint64_t kModuleVersion[3] = {14, 2, 0};

}  // namespace zt
