// The stand-in of the file service ztwriter, as the toolkit reaches it.
#pragma once

#include <cstdint>

#include "host/internal.h"

namespace zthost::detail {

// ZtToolkit OpenStream: a stream of the module named in the descriptor
// ("ztwriter"), or null when the descriptor names another module, is
// malformed, or the host refuses the open.
ZtStream *openStream(HostState *host, const void *descriptor, uint32_t flags, const char *name);
// Forgets the streams of a host that goes away.
void forgetStreams(HostState *host);

}  // namespace zthost::detail
