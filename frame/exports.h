// The module's one process-wide value, the stored host toolkit (declared in
// base/toolkit.h, kept in exports.cpp), and the factory's way of telling the
// host session about a failure.
#pragma once

#include <cstdint>

#include "base/toolkit.h"
#include "frame/ztarbo_version.h"
#include "ztarbo.h"

namespace zt {

// Hands severity, status and the remaining arguments to the session's
// ReportStatus as an argument list.  A null session is silent.
uint32_t Session_ReportStatus(ZtSession *session, int32_t severity, int32_t status, ...) noexcept;

// Version answers of the exports and the Extension: the host interface the
// module speaks, and the module's own version (the project's, set by CMake).
inline constexpr uint64_t kExportVersionMajor = 5;
inline constexpr uint64_t kExportVersionMinor = 1;
inline constexpr uint64_t kInterfaceVersion[3] = {5, 1, 1};
inline constexpr uint64_t kModuleVersion[3] = {ZTARBO_VERSION_MAJOR, ZTARBO_VERSION_MINOR,
                                               ZTARBO_VERSION_PATCH};

}  // namespace zt
