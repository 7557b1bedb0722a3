/*
 * Loads the module named on the command line (or the built-in default) with dlopen, resolves its
 * four core exports and its graph-building exports, and stops with status 1 if any is missing. It
 * then creates the host kit and a journal that keeps every message, gives the toolkit to the
 * version export and the factory, prints the build record and interface version, and runs each
 * entry of kExamples in order. After each example it prints and clears the journal. Teardown runs
 * in reverse: extension, graph pool, kit, then the library itself.
 */
#include "examples/demo.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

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
    netCreate = m.fn<decltype(netCreate)>("NetArrays_Create");
    netDestroy = m.fn<decltype(netDestroy)>("NetArrays_Destroy");
    // True only when all ten lookups found their symbol; the fields are assigned either way, so a
    // failed load leaves some of them null.
    return specCreate && specFree && create && destroy && addLink && addWeightedLink && setWeight &&
           attrValue && netCreate && netDestroy;
}

void printJournal(Context &ctx) {
    char text[1024];
    const int64_t count = ZtHostKit_JournalCount(ctx.journal);
    for (int64_t k = 0; k < count; ++k) {
        // Only warnings and errors are printed; other severities are skipped but still cleared
        // below.
        const int32_t severity = ZtHostKit_JournalEntry(ctx.journal, k, nullptr, text, sizeof text);
        if (severity == ZT_SEV_WARNING || severity == ZT_SEV_ERROR)
            std::printf("  the journal says: %s\n", text);
    }
    // Cleared after the loop, so the next call sees only entries recorded after this one.
    ZtHostKit_JournalClear(ctx.journal);
}

void explain(const char *text) {
    // Words to lines of at most 80 characters, the first after "  > ".
    constexpr size_t kWidth = 80;
    std::string line = "  >";
    const std::string all(text);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find(' ', at);
        if (end == std::string::npos) end = all.size();
        const std::string word = all.substr(at, end - at);
        // The size test keeps the first word on a line even when it alone passes 80 characters,
        // because a fresh line ("  >" or "   ") is 3 characters long. Otherwise a line of 78
        // characters followed by a 3-letter word (78 + 1 + 3 = 82) is printed first.
        if (line.size() + 1 + word.size() > kWidth && line.size() > 4) {
            std::printf("%s\n", line.c_str());
            line = "   ";
        }
        line += " " + word;
        // Skips the space after the word; two spaces in a row give an empty word and so an extra
        // space.
        at = end + 1;
    }
    std::printf("%s\n", line.c_str());
}

Environment *graphEnvironment(Context &ctx) {
    // The pool is made on the first call only; if creation fails, it stays null and the next call
    // tries again.
    if (ctx.graphEnv.pool == nullptr) {
        ctx.graphEnv.pool = ZtHostKit_CreatePool(ctx.kit, "demo_graphs");
        ctx.graphEnv.journal = ctx.journal;
    }
    return &ctx.graphEnv;
}

Instance *createInstance(Context &ctx, AlgorithmKind kind) {
    uint32_t status = 0;
    // On failure, the factory's status is printed and the caller gets null.
    Instance *inst = ctx.slots().instanceCreate(ctx.ext, kind, &status);
    if (inst == nullptr) {
        std::printf("  instance of kind %d: not created, status 0x%08x\n", kind, status);
        return nullptr;
    }
    ctx.slots().setJournal(inst, ctx.journal);
    ctx.slots().setLineWidth(inst, 60);
    return inst;
}

}  // namespace demo

using namespace demo;

static const char *recordString(uint64_t word) {
    const char *s = reinterpret_cast<const char *>(static_cast<uintptr_t>(word));
    return s != nullptr ? s : "(null)";
}

// The module the demo loads when no path is given: the one it was built
// with, else the one the loader finds.
#ifndef ZTARBO_LIBRARY
#define ZTARBO_LIBRARY "libztarbo.so"
#endif

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : ZTARBO_LIBRARY;
    Context ctx;
    // BLAS on one thread, as the README asks of hosts, so that every kind's
    // CPU figures are its own: OpenBLAS reads this when the module brings it in.
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    // RTLD_NOW resolves every symbol of the module at load time, so unresolved dependencies fail
    // here rather than at first call.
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

    ctx.kit = ZtHostKit_Create();
    // The journal is only made when the kit exists, so the null test below covers both failures.
    if (ctx.kit != nullptr)
        ctx.journal = ZtHostKit_CreateJournal(ctx.kit, nullptr, 0, ZT_HOSTKIT_JOURNAL_KEEP);
    if (ctx.journal == nullptr) {
        std::fprintf(stderr, "no memory for the host kit\n");
        return 1;
    }

    // The toolkit first, then the factory: the module keeps the toolkit for
    // every instance it makes later.
    ZtToolkit *toolkit = ZtHostKit_Toolkit(ctx.kit);
    uint64_t major = 0, minor = 0;
    ctx.module.extver(toolkit, &major, &minor);
    // The factory gets the same toolkit that extver received, plus the kit's session.
    ctx.ext = ctx.module.factory(toolkit, ZtHostKit_Session(ctx.kit));
    if (ctx.ext == nullptr) {
        std::fprintf(stderr, "the factory answered null\n");
        return 1;
    }
    uint64_t record[ZT_BUILD_RECORD_WORDS] = {};
    // The record starts zeroed; recordString reads chosen words of it as character pointers,
    // printing "(null)" for a zero word.
    ctx.module.buildRecord(record);
    uint64_t a = 0, b = 0, c = 0;
    ctx.ext->interfaceVersion(ctx.ext, &a, &b, &c);
    std::printf("%s from %s, built %s: exports %" PRIu64 ".%" PRIu64 ", interface %" PRIu64
                ".%" PRIu64 ".%" PRIu64 "\n",
                recordString(record[0]), path, recordString(record[16]), major, minor, a, b, c);
    std::printf(
        "A tour of the thirteen kinds, each on a problem small enough to check by "
        "hand.\n");
    ctx.slots().extSetJournal(ctx.ext, ctx.journal);
    ctx.slots().extSetLineWidth(ctx.ext, 60);

    // The journal is printed after each example, so each one's warnings appear under its own
    // heading.
    for (const ExampleEntry &example : kExamples) {
        std::printf("\n== %s ==\n  %s\n", example.title, example.problem);
        example.run(ctx);
        printJournal(ctx);
    }

    printJournal(ctx);
    std::printf("\nextension destroyed with status 0x%x\n", ctx.ext->destroy(ctx.ext));
    // The graph pool came from the kit, so it is destroyed before the kit.
    if (ctx.graphEnv.pool != nullptr) ctx.graphEnv.pool->Destroy(ctx.graphEnv.pool);
    ZtHostKit_Destroy(ctx.kit);
    // Unloaded last, after every object the module made has been destroyed.
    dlclose(ctx.module.library);
    return 0;
}
