// The worker-team module "ztpavo".
#include "internal.h"

namespace zthost::detail {

void *loadTeamModule(HostState *) { return nullptr; }

}  // namespace zthost::detail
