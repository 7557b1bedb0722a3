// The mixed-integer solver module "ztmipsv".
#include "internal.h"

namespace zthost::detail {

void *loadMilpModule(HostState *) { return nullptr; }

}  // namespace zthost::detail
