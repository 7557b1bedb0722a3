// The module under measurement in the flow benchmarks: a host stand-in, the
// extension, one kind-4 instance with its log off, and a caller pool for the
// network arrays the benchmarks build.
#pragma once

#include "host/zt_standin.h"
#include "ztarbo.h"

namespace mcfbench {

struct McfModule {
    zthost::Host host{[] {
        zthost::Config c;
        c.poisonUnzeroed = false;
        return c;
    }()};
    Extension *ext = nullptr;
    Instance *inst = nullptr;
    Environment callerEnv{};
    McfModule() {
        ztextent(host.toolkit());
        ext = ztarbo(host.toolkit(), host.session());
        uint32_t st = 0;
        inst = ext->slots.instanceCreate(ext, ZT_KIND_MCF, &st);
        ext->slots.setIntOption(inst, ZT_OPT_LOG_LEVEL, 0);
        callerEnv.pool = host.createPool("bench_networks");
    }
    ~McfModule() {
        ext->slots.instanceDestroy(inst);
        ext->destroy(ext);
        callerEnv.pool->Destroy(callerEnv.pool);
        ztextent(nullptr);
    }
    McfModule(const McfModule &) = delete;
    McfModule &operator=(const McfModule &) = delete;
};

}  // namespace mcfbench
