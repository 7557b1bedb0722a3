#include "examples/demo.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "examples/examples.h"

namespace demo {

void *Module::symbol(const char *name) const { return dlsym(library, name); }

bool GraphApi::load(const Module &m) {
    specCreate = m.fn<GraphSpec_Create_fn>("GraphSpec_Create");
    specFree = m.fn<uint32_t (*)(GraphSpec *)>("GraphSpec_Free");
    create = m.fn<Graph_Create_fn>("Graph_Create");
    destroy = m.fn<Graph_Destroy_fn>("Graph_Destroy");
    addLink = m.fn<Graph_AddLink_fn>("Graph_AddLink");
    addWeightedLink = m.fn<Graph_AddWeightedLink_fn>("Graph_AddWeightedLink");
    setWeight = m.fn<decltype(setWeight)>("GraphLink_SetWeight");
    attrValue = m.fn<decltype(attrValue)>("AttrLayout_Value");
    printAdjList = m.fn<Graph_PrintAdjList_fn>("Graph_PrintAdjList");
    netCreate = m.fn<decltype(netCreate)>("NetArrays_Create");
    netDestroy = m.fn<decltype(netDestroy)>("NetArrays_Destroy");
    return specCreate && specFree && create && destroy && addLink && addWeightedLink && setWeight &&
           attrValue && printAdjList && netCreate && netDestroy;
}

void printJournal(Context &ctx) {
    for (const zthost::Entry &e : ctx.journal->entries()) {
        std::printf("  journal [%d] %s\n", e.severity, zthost::toUtf8(e.text).c_str());
    }
    ctx.journal->clear();
}

Environment *graphEnvironment(Context &ctx) {
    if (ctx.graphEnv.pool == nullptr) {
        ctx.graphEnv.pool = ctx.host->createPool("demo_graphs");
        ctx.graphEnv.journal = ctx.journal->journal();
    }
    return &ctx.graphEnv;
}

Instance *createInstance(Context &ctx, AlgorithmKind kind) {
    uint32_t status = 0;
    Instance *inst = ctx.slots().instanceCreate(ctx.ext, kind, &status);
    if (inst == nullptr) {
        std::printf("  instance of kind %d: not created, status 0x%08x\n", kind, status);
        return nullptr;
    }
    ctx.slots().setJournal(inst, ctx.journal->journal());
    ctx.slots().setLineWidth(inst, 60);
    return inst;
}

}  // namespace demo

using namespace demo;

static const char *recordString(uint64_t word) {
    const char *s = reinterpret_cast<const char *>(static_cast<uintptr_t>(word));
    return s != nullptr ? s : "(null)";
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : ZTARBO_LIBRARY;
    Context ctx;
    // BLAS on one thread, as the README asks of hosts, so that every kind's
    // CPU figures are its own: OpenBLAS reads this when the module brings it in.
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    ctx.module.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (ctx.module.library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    ctx.module.extent = ctx.module.fn<ztextent_fn>("ztextent");
    ctx.module.extver = ctx.module.fn<ztextver_fn>("ztextver");
    ctx.module.factory = ctx.module.fn<ztarbo_fn>("ztarbo");
    ctx.module.buildRecord = ctx.module.fn<ztvercn1_fn>("ztvercn1");
    if (!ctx.module.extent || !ctx.module.extver || !ctx.module.factory ||
        !ctx.module.buildRecord) {
        std::fprintf(stderr, "%s lacks one of the exports ztextent, ztextver, ztarbo, ztvercn1\n",
                     path);
        return 1;
    }
    if (!ctx.module.extent || !ctx.graph.load(ctx.module)) {
        std::fprintf(stderr, "%s lacks one of the graph-building exports\n", path);
        return 1;
    }
    std::printf("loaded %s\n", path);

    zthost::Host host;
    ctx.host = &host;
    auto journal = host.createJournal();
    ctx.journal = journal.get();

    uint64_t major = 0, minor = 0;
    ctx.module.extver(host.toolkit(), &major, &minor);
    std::printf("ztextver: %" PRIu64 ",%" PRIu64 "\n", major, minor);

    uint64_t record[ZT_BUILD_RECORD_WORDS] = {};
    ctx.module.buildRecord(record);
    std::printf("build record: release \"%s\", built %s (time stamp %" PRIu64 "), platform %s\n",
                recordString(record[0]), recordString(record[16]), record[3] & 0xffffffffu,
                recordString(record[15]));
    std::printf("  sibling modules: %s %s, %s %s\n", recordString(record[4]),
                recordString(record[5]), recordString(record[6]), recordString(record[7]));

    ctx.ext = ctx.module.factory(host.toolkit(), host.session());
    if (ctx.ext == nullptr) {
        std::fprintf(stderr, "the factory answered null\n");
        return 1;
    }
    uint64_t a = 0, b = 0, c = 0;
    ctx.ext->interfaceVersion(ctx.ext, &a, &b, &c);
    std::printf("interface version: %" PRIu64 ",%" PRIu64 ",%" PRIu64 "\n", a, b, c);
    ctx.ext->moduleVersion(ctx.ext, &a, &b, &c);
    std::printf("module version: %" PRIu64 ",%" PRIu64 ",%" PRIu64 "\n", a, b, c);
    ctx.slots().extSetJournal(ctx.ext, ctx.journal->journal());
    ctx.slots().extSetLineWidth(ctx.ext, 60);

    std::printf("\ninstances, one per algorithm kind:\n");
    for (AlgorithmKind kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
        uint32_t status = 0;
        Instance *inst = ctx.slots().instanceCreate(ctx.ext, kind, &status);
        if (inst == nullptr) {
            std::printf("  kind %2d: not available (status 0x%08x)\n", kind, status);
            continue;
        }
        uint32_t setStatus = ctx.slots().setIntOption(inst, ZT_OPT_LOG_LEVEL, 2);
        uint32_t level = 0;
        uint32_t getStatus = ctx.slots().getIntOption(inst, ZT_OPT_LOG_LEVEL, &level);
        int32_t word = 0;
        ctx.slots().getIntResult(inst, ZT_RES_STATUS, &word);
        uint64_t inUse = 0, second = 0;
        ctx.slots().getMemoryUsage(inst, &inUse, &second);
        std::printf(
            "  kind %2d: created; log level set (0x%x) and read back as %u (0x%x); "
            "status word %d; %" PRIu64 " bytes in use\n",
            kind, setStatus, level, getStatus, word, inUse);
        std::printf("           destroyed with status 0x%x\n", ctx.slots().instanceDestroy(inst));
    }

    for (const ExampleEntry &example : kExamples) {
        std::printf("\n== %s ==\n", example.title);
        example.run(ctx);
        printJournal(ctx);
    }

    printJournal(ctx);
    std::printf("\nextension destroyed with status 0x%x\n", ctx.ext->destroy(ctx.ext));
    if (ctx.graphEnv.pool != nullptr) ctx.graphEnv.pool->Destroy(ctx.graphEnv.pool);
    dlclose(ctx.module.library);
    return 0;
}
