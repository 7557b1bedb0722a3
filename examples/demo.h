// The demo host: loads libztarbo.so with dlopen, hands it the host kit's
// toolkit, drives it through its exports and entry slots, and prints
// results and the journal.  It builds from an installed copy alone (the
// CMakeLists.txt beside it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "zt_graph.h"
#include "ztarbo.h"
#include "ztarbo_host.h"

namespace demo {

// What the demo took from the loaded module.
struct Module {
    void *library = nullptr;
    ztextent_fn extent = nullptr;
    ztextver_fn extver = nullptr;
    ztarbo_fn factory = nullptr;
    ztvercn1_fn buildRecord = nullptr;

    // Any further export, looked up by name; null when the module lacks it.
    void *symbol(const char *name) const;
    template <typename F>
    F fn(const char *name) const {
        return reinterpret_cast<F>(symbol(name));
    }
};

// The module's graph-building exports, looked up once.
struct GraphApi {
    GraphSpec_Create_fn specCreate = nullptr;
    uint32_t (*specFree)(GraphSpec *) = nullptr;
    Graph_Create_fn create = nullptr;
    Graph_Destroy_fn destroy = nullptr;
    Graph_AddLink_fn addLink = nullptr;
    Graph_AddWeightedLink_fn addWeightedLink = nullptr;
    uint32_t (*setWeight)(GraphLink *, Graph *, double) = nullptr;
    void *(*attrValue)(const AttrLayout *, void *, int32_t) = nullptr;
    NetArrays *(*netCreate)(Environment *, int32_t, uint64_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            uint32_t *) = nullptr;
    uint32_t (*netDestroy)(NetArrays *) = nullptr;
    bool load(const Module &module);
};

struct Context {
    Module module;
    GraphApi graph;
    ZtHostKit *kit = nullptr;
    ZtJournal *journal = nullptr;  // keeps every message for printJournal
    Extension *ext = nullptr;
    Environment graphEnv{};  // the environment the demo's graphs live in
    const ExtensionSlots &slots() const { return ext->slots; }
};

// The environment of the host's own graphs: a pool of the kit and the demo's
// journal.  Graphs built in it belong to the host, not to any instance.
Environment *graphEnvironment(Context &ctx);

// Prints the warnings and errors of the journal recorded since the last
// call (the notes and iteration logs only repeat the answers and their
// times), then forgets them all.
void printJournal(Context &ctx);

// Prints a line that says how to read the answers above it.
void explain(const char *text);

// Creates an instance of a kind with the demo's journal and a line width of 60.
Instance *createInstance(Context &ctx, AlgorithmKind kind);

// One example problem per kind: its title, the problem in one line, and
// the function that solves it and prints the answer with how to read it.
using Example = void (*)(Context &);
struct ExampleEntry {
    const char *title;
    const char *problem;
    Example run;
};

}  // namespace demo
