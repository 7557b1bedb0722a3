// The demo host: loads libztarbo.so with dlopen, drives it through its
// exports and entry slots, and prints results and the journal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "zt_standin.h"
#include "ztarbo.h"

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

struct Context {
    Module module;
    zthost::Host *host = nullptr;
    zthost::Journal *journal = nullptr;
    Extension *ext = nullptr;
    const ExtensionSlots &slots() const { return ext->slots; }
};

// Prints the journal entries recorded since the last call, then forgets them.
void printJournal(Context &ctx);

// Creates an instance of a kind with the demo's journal and a line width of 60.
Instance *createInstance(Context &ctx, AlgorithmKind kind);

// One example problem per built kind; each prints what it solved.
using Example = void (*)(Context &);
struct ExampleEntry {
    const char *title;
    Example run;
};

}  // namespace demo
