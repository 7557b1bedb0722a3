// The exports, the factory, the Extension's word and slot positions and the
// extension settings.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "frame/entries.h"
#include "frame/exports.h"
#include "host/zt_standin.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/frame_fake_kind.h"
#include "ztarbo.h"

namespace {

using fake::FrameTest;

// Treats the Extension as an array of 64-bit words so the tests can check each field by its
// position; word i is the i-th 8-byte field of the struct.
const uint64_t *words(const Extension *ext) { return reinterpret_cast<const uint64_t *>(ext); }
template <typename F>
uint64_t fnWord(F f) {
    // Turns a function pointer into the integer an Extension word holding it would contain, so
    // slot contents can be compared as plain numbers with EXPECT_EQ.
    return reinterpret_cast<uint64_t>(f);
}

// ztextver answers version 5.1 and also records the toolkit it was given as zt::storedToolkit();
// ztextent records its argument in the same place.
TEST(FrameExports, VersionExportsAnswerAndStoreTheToolkit) {
    zthost::Host host;
    uint64_t major = 0, minor = 0;
    // A return of 0 means success for these exports.
    EXPECT_EQ(ztextver(host.toolkit(), &major, &minor), 0u);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(zt::storedToolkit(), host.toolkit());

    // A null toolkit is stored too, and the answers are written regardless.
    major = minor = 0;
    EXPECT_EQ(ztextver(nullptr, &major, &minor), 0u);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(zt::storedToolkit(), nullptr);

    // Null outputs are not written through.
    EXPECT_EQ(ztextver(host.toolkit(), nullptr, nullptr), 0u);
    EXPECT_EQ(zt::storedToolkit(), host.toolkit());

    zthost::Host other;
    // ztextent takes only a toolkit and answers 0, replacing whatever ztextver stored.
    EXPECT_EQ(ztextent(other.toolkit()), 0u);
    EXPECT_EQ(zt::storedToolkit(), other.toolkit());  // the last toolkit wins
    // Storing null is accepted and also answers 0.
    EXPECT_EQ(ztextent(nullptr), 0u);
    EXPECT_EQ(zt::storedToolkit(), nullptr);
}

TEST(FrameExports, BuildRecordHasItsShape) {
    // One word more than the record holds, filled with 0xEE, so a write past the record's end
    // would change the guard word.
    uint64_t record[ZT_BUILD_RECORD_WORDS + 1];
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(ztvercn1(record), 0u);
    EXPECT_EQ(record[ZT_BUILD_RECORD_WORDS], 0xEEEEEEEEEEEEEEEEull) << "writes 26 words only";
    // Words 0 to 16, apart from 3, hold pointers to C strings; the lambda reads a word back as
    // such a pointer.
    auto text = [&](int w) { return reinterpret_cast<const char *>(record[w]); };
    for (int w = 0; w <= 16; ++w) {
        // Word 3 is a number, the time stamp checked below, not a string pointer.
        if (w == 3) continue;
        ASSERT_NE(text(w), nullptr) << "word " << w;
    }
    // These four string words are present but empty.
    for (int w : {2, 8, 11, 13}) EXPECT_STREQ(text(w), "") << "word " << w;
    EXPECT_GT(std::strlen(text(0)), 0u);
    EXPECT_STREQ(text(4), "zttick");
    // The time stamp: seconds since 1970 in the low 32 bits, after 2020.
    EXPECT_EQ(record[3] >> 32, 0u);
    EXPECT_GT(record[3], 1577836800u);
    // Words 12 and 14 are fixed-width labels of 65 characters: a non-empty key, an '=' and then
    // spaces only; with '=' at index 3, for example, the remaining 61 characters must all be
    // spaces.
    for (int w : {12, 14}) {
        const std::string label = text(w);
        ASSERT_EQ(label.size(), 65u) << "word " << w;
        const std::size_t eq = label.find('=');
        ASSERT_NE(eq, std::string::npos);
        EXPECT_GT(eq, 0u);
        // find_first_not_of from eq + 1 returning npos means nothing but spaces follows the '='.
        EXPECT_EQ(label.find_first_not_of(' ', eq + 1), std::string::npos) << label;
    }
    // Every word from 17 up to the record's end is written as zero.
    for (int w = 17; w < ZT_BUILD_RECORD_WORDS; ++w) EXPECT_EQ(record[w], 0u) << "word " << w;
    // A null record is accepted and still answers 0.
    EXPECT_EQ(ztvercn1(nullptr), 0u);
}

// Uses the fixture from fake::FrameTest, which gives each test an Extension in ext together with
// host, slots(), create, envOf and extEnv.
class FrameExtension : public FrameTest {};

// The header is compared word by word, so a change in field order fails here even if the named
// fields still read right.
TEST_F(FrameExtension, WordsAndPrivateBlock) {
    const uint64_t *w = words(ext);
    for (int i : {0, 1, 2, 5, 7, 8}) EXPECT_EQ(w[i], 0u) << "word " << i;
    EXPECT_EQ(w[3], fnWord(&zt::Extension_InterfaceVersion));
    EXPECT_EQ(w[4], fnWord(&zt::Extension_ModuleVersion));
    EXPECT_EQ(w[6], fnWord(&zt::Extension_Destroy));
    EXPECT_EQ(w[9], reinterpret_cast<uint64_t>(host.session()));
    // Word 10 must only be set; the test fixes no value for it.
    EXPECT_NE(w[10], 0u);
    EXPECT_EQ(w[11], reinterpret_cast<uint64_t>(ext->priv));

    // The extension's Environment: the template of its instances.
    ASSERT_NE(ext->priv, nullptr);
    // The extension's private block owns no pool; instances do (CreateFillsInstanceAndEnvironment
    // finds a non-null priv->pool there).
    EXPECT_EQ(ext->priv->pool, nullptr);
    EXPECT_EQ(ext->priv->logHandler, nullptr);
    const Environment *env = ext->priv->env;
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->pool, nullptr);
    EXPECT_NE(env->timer, nullptr);
    EXPECT_EQ(env->journal, nullptr);
    // A width of 0 means no dash line, so dashLine starts out empty.
    EXPECT_EQ(env->lineWidth, 0);
    EXPECT_EQ(env->dashLine[0], u'\0');
    EXPECT_EQ(env->interruptFn, nullptr);
    EXPECT_EQ(env->interruptArg, nullptr);

    uint64_t a = 0, b = 0, c = 0;
    // The interface version carries the same 5.1 as ztextver plus a third number.
    EXPECT_EQ(ext->interfaceVersion(ext, &a, &b, &c), 0u);
    EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(5u, 1u, 1u));
    EXPECT_EQ(ext->moduleVersion(ext, &a, &b, &c), 0u);
    EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(14u, 2u, 0u));
    // Only b is given; null a and c must be skipped without failing the call.
    EXPECT_EQ(ext->moduleVersion(ext, nullptr, &b, nullptr), 0u);
}

// The entry slots start at word 12, right after header words 0 to 11, in this fixed order; slots
// 31 to 33 all point at the same Instance_Reserved function.
TEST_F(FrameExtension, EntrySlotsSitAtTheirPositions) {
    using namespace zt;
    const uint64_t expected[ZT_EXTENSION_SLOT_COUNT] = {
        fnWord(&Extension_SetJournal),
        fnWord(&Extension_SetLineWidth),
        fnWord(&Extension_SetInterruptCheck),
        fnWord(&Instance_Create),
        fnWord(&Instance_Destroy),
        fnWord(&Instance_SetJournal),
        fnWord(&Instance_SetLineWidth),
        fnWord(&Instance_SetInterruptCheck),
        fnWord(&Instance_GetMemoryUsage),
        fnWord(&Instance_ResetOptions),
        fnWord(&Instance_GetIntOption),
        fnWord(&Instance_GetDoubleOption),
        fnWord(&Instance_SetIntOption),
        fnWord(&Instance_SetDoubleOption),
        fnWord(&Instance_SetCallbackData),
        fnWord(&Instance_SetCallbackFunction),
        fnWord(&Instance_GetSolverIntOption),
        fnWord(&Instance_GetSolverDoubleOption),
        fnWord(&Instance_SetSolverIntOption),
        fnWord(&Instance_SetSolverDoubleOption),
        fnWord(&Instance_Solve),
        fnWord(&Instance_SolveNetwork),
        fnWord(&Instance_SolveAssignmentMatrix),
        fnWord(&Instance_SolveEigenMatrix),
        fnWord(&Instance_GetIntResult),
        fnWord(&Instance_GetDoubleResult),
        fnWord(&Instance_GetLinkHandles),
        fnWord(&Instance_GetResultCount),
        fnWord(&Instance_GetIntArray),
        fnWord(&Instance_GetDoubleArray),
        fnWord(&Instance_GetResultHandle),
        fnWord(&Instance_Reserved),
        fnWord(&Instance_Reserved),
        fnWord(&Instance_Reserved),
        fnWord(&Instance_TracePath),
        fnWord(&Instance_SolveMcfFromLp),
        fnWord(&Instance_BuildMcfFromLp),
        fnWord(&Instance_BuildMcfFromLpNet),
        fnWord(&Instance_LoadMcfData),
        fnWord(&Instance_ResolveMcf),
        fnWord(&Instance_GetMcfBasis),
        fnWord(&Instance_Clone),
        fnWord(&Instance_SetTspBounds),
        fnWord(&Instance_GetTspBounds),
        fnWord(&Instance_AttachJournalLog),
    };
    const uint64_t *w = words(ext);
    // Slot i sits at word 12 + i; for example Instance_Create, slot 3, is word 15, and the first
    // Instance_Reserved, slot 31, is word 43.
    for (int slot = 0; slot < ZT_EXTENSION_SLOT_COUNT; ++slot)
        EXPECT_EQ(w[12 + slot], expected[slot]) << "slot " << slot;
}

TEST_F(FrameExtension, ReservedSlotsAnswerInvalid) {
    // One function serves all three reserved slots: it answers null and writes ZT_E_INVALID into
    // the status.
    Slot_Reserved reserved[] = {slots().reserved31, slots().reserved32, slots().reserved33};
    int dummy = 0;
    for (Slot_Reserved r : reserved) {
        uint32_t status = 0;
        EXPECT_EQ(r(ext, &dummy, &status), nullptr);
        EXPECT_EQ(status, ZT_E_INVALID);
        // With every argument null, including the status pointer, it must still just answer null.
        EXPECT_EQ(r(nullptr, nullptr, nullptr), nullptr);
    }
}

// The extension-level setters refuse a null extension, an Extension whose private block is null,
// and one whose private block has no environment, each with ZT_E_INVALID.
TEST_F(FrameExtension, SettingsNeedAnExtension) {
    EXPECT_EQ(slots().extSetJournal(nullptr, nullptr), ZT_E_INVALID);
    EXPECT_EQ(slots().extSetLineWidth(nullptr, 80), ZT_E_INVALID);
    EXPECT_EQ(slots().extSetInterruptCheck(nullptr, nullptr, nullptr), ZT_E_INVALID);
    Extension broken{};
    // A zero-initialised Extension has a null priv.
    EXPECT_EQ(slots().extSetLineWidth(&broken, 80), ZT_E_INVALID);
    ModulePrivate priv{};
    broken.priv = &priv;
    // Now priv exists but its env is null.
    EXPECT_EQ(slots().extSetJournal(&broken, nullptr), ZT_E_INVALID);
}

// Interrupt callback that always returns 0; the test only stores and compares its address.
int32_t neverInterrupt(void *) { return 0; }

// Extension settings go into the extension's template Environment, which an instance copies when
// it is created, so 'before' keeps the defaults while 'after' gets the journal, width 80 and
// callback.
TEST_F(FrameExtension, SettingsReachOnlyLaterInstances) {
    // Installs fake::minimalRow() as the row for ZT_KIND_CORES so create can make instances of
    // that kind.
    fake::ScopedRow row(ZT_KIND_CORES, fake::minimalRow());
    auto journal = host.createJournal();
    int argument = 0;
    Instance *before = create(ZT_KIND_CORES);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(slots().extSetJournal(ext, journal->journal()), 0u);
    EXPECT_EQ(slots().extSetLineWidth(ext, 80), 0u);
    EXPECT_EQ(slots().extSetInterruptCheck(ext, &argument, neverInterrupt), 0u);
    Instance *after = create(ZT_KIND_CORES);
    ASSERT_NE(after, nullptr);

    EXPECT_EQ(envOf(before)->journal, nullptr);
    EXPECT_EQ(envOf(before)->lineWidth, 0);
    EXPECT_EQ(envOf(before)->interruptFn, nullptr);
    EXPECT_EQ(envOf(after)->journal, journal->journal());
    EXPECT_EQ(envOf(after)->lineWidth, 80);
    // Width 80 gives 80 - 6 = 74 dashes.
    EXPECT_EQ(std::u16string(envOf(after)->dashLine), std::u16string(74, u'-'));
    EXPECT_EQ(envOf(after)->interruptFn, &neverInterrupt);
    EXPECT_EQ(envOf(after)->interruptArg, &argument);
    // The timer pointer is shared with the extension, not duplicated.
    EXPECT_EQ(envOf(after)->timer, extEnv()->timer);
    EXPECT_EQ(slots().instanceDestroy(before), 0u);
    EXPECT_EQ(slots().instanceDestroy(after), 0u);
}

// Making an extension takes one pool and one host handle; destroy must bring both counts back and
// report nothing to the session.
TEST(FrameFactory, DestroyReleasesTimerAndPool) {
    zthost::Host host;
    const int64_t pools = host.livePools();
    const int64_t handles = host.liveHandles();
    Extension *ext = ztarbo(host.toolkit(), host.session());
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(host.livePools(), pools + 1);
    EXPECT_EQ(host.liveHandles(), handles + 1);  // zttick
    EXPECT_EQ(ext->destroy(ext), 0u);
    EXPECT_EQ(host.livePools(), pools);
    EXPECT_EQ(host.liveHandles(), handles);
    EXPECT_TRUE(host.sessionReports().empty());
    // Unlike instance destroy, destroying a null extension answers ZT_E_INVALID.
    EXPECT_EQ(zt::Extension_Destroy(nullptr), ZT_E_INVALID);
}

// Each failure of the factory answers null, reports once to the session at
// severity 4 and leaves no pool: a refused pool, a missing zttick, and each
// refused allocation (the extension, its private block, its environment).
TEST(FrameFactory, FailuresReportToTheSession) {
    // poolCreate names the pool creation to refuse (1 is the first, -1 none), noTick hides the
    // zttick module, and status is what the single session report must carry.
    struct Case {
        const char *what;
        int64_t poolCreate;
        bool noTick;
        uint32_t status;
    };
    const Case cases[] = {
        {"pool", 1, false, ZT_E_NOMEM},
        {"zttick", -1, true, ZT_E_INVALID},
    };
    // Every case runs with and without a session; without one the factory must still fail cleanly
    // but has nowhere to report.
    for (bool withSession : {true, false}) {
        SCOPED_TRACE(withSession ? "with session" : "without session");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // A fresh host for each case, so fault settings and reports don't carry over.
            zthost::Host host;
            const int64_t pools = host.livePools();
            zthost::Faults &faults = host.faults();
            faults.failPoolCreateAt = c.poolCreate;
            if (c.noTick) faults.missingModules.push_back(u"zttick");
            EXPECT_EQ(ztarbo(host.toolkit(), withSession ? host.session() : nullptr), nullptr);
            EXPECT_EQ(host.livePools(), pools);
            const auto reports = host.sessionReports();
            if (withSession) {
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].severity, 4);
                EXPECT_EQ(static_cast<uint32_t>(reports[0].status), c.status);
            } else {
                EXPECT_TRUE(reports.empty());
            }
        }
        zthost::Host host;
        const int64_t pools = host.livePools();
        // The host lives across the whole sweep, so each refused allocation must add exactly one
        // report to the count seen so far.
        size_t reported = 0;
        EXPECT_GE(
            faultsweep::failEachAllocation(
                host,
                [&] { return ztarbo(host.toolkit(), withSession ? host.session() : nullptr); },
                [&](int64_t at, Extension *ext) {
                    EXPECT_EQ(ext, nullptr) << at;
                    EXPECT_EQ(host.livePools(), pools) << at;
                    const auto reports = host.sessionReports();
                    if (withSession) {
                        ASSERT_EQ(reports.size(), reported + 1) << at;
                        EXPECT_EQ(reports.back().severity, 4) << at;
                        EXPECT_EQ(static_cast<uint32_t>(reports.back().status), ZT_E_NOMEM) << at;
                        reported = reports.size();
                    } else {
                        EXPECT_TRUE(reports.empty()) << at;
                    }
                },
                [&](Extension *ext) {
                    ASSERT_NE(ext, nullptr);
                    EXPECT_EQ(host.sessionReports().size(), reported);
                    EXPECT_EQ(ext->destroy(ext), 0u);
                }),
            3);
    }
}

// A null toolkit is refused with one ZT_E_INVALID report when a session is given; with no session
// as well it just answers null.
TEST(FrameFactory, NullToolkitIsRefused) {
    zthost::Host host;
    EXPECT_EQ(ztarbo(nullptr, host.session()), nullptr);
    const auto reports = host.sessionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(reports[0].status), ZT_E_INVALID);
    EXPECT_EQ(ztarbo(nullptr, nullptr), nullptr);
}

// The factory must build from its toolkit argument, not from the one stored by ztextent: the
// stored host's pool count stays unchanged.
TEST(FrameFactory, UsesTheToolkitPassedToIt) {
    zthost::Host stored, passed;
    ztextent(stored.toolkit());
    const int64_t storedPools = stored.livePools();
    Extension *ext = ztarbo(passed.toolkit(), passed.session());
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(stored.livePools(), storedPools);
    EXPECT_EQ(ext->destroy(ext), 0u);
    // Clears the stored toolkit so it doesn't point at 'stored' once that host is gone.
    ztextent(nullptr);
}

// The shared library: loads, works through its exports, and shows nothing
// else in its dynamic symbol table.
TEST(FrameSharedLibrary, LoadsAndExportsNoInternals) {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    void *library = dlopen(ZTARBO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto extver = reinterpret_cast<ztextver_fn>(dlsym(library, "ztextver"));
    auto factory = reinterpret_cast<ztarbo_fn>(dlsym(library, "ztarbo"));
    ASSERT_NE(extver, nullptr);
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(dlsym(library, "ztextent"), nullptr);
    EXPECT_NE(dlsym(library, "ztvercn1"), nullptr);
    zthost::Host host;
    uint64_t major = 0, minor = 0;
    EXPECT_EQ(extver(host.toolkit(), &major, &minor), 0u);
    // Folding 5.1 into 51 checks both numbers in one compare.
    EXPECT_EQ(major * 10 + minor, 51u);
    Extension *ext = factory(host.toolkit(), host.session());
    ASSERT_NE(ext, nullptr);
    uint32_t status = 0;
    // Kind 0 is refused (see KindsWithoutRowOrOutOfRangeLeaveNoPool), so this calls through the
    // slot table across the library boundary without needing a kind row.
    Instance *none = ext->slots.instanceCreate(ext, 0, &status);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    EXPECT_EQ(ext->destroy(ext), 0u);
    dlclose(library);

    // nm -D --defined-only lists the dynamic symbols the library defines; stderr is dropped, so a
    // missing nm just gives no lines.
    const std::string command =
        std::string("nm -D --defined-only ") + ZTARBO_LIBRARY + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The symbol name follows the last space of an nm line; for example "0000000000001234 T
        // ztarbo" gives "ztarbo".
        const std::size_t space = s.rfind(' ');
        const std::string name = space == std::string::npos ? s : s.substr(space + 1);
        // Symbols a sanitizer build adds are the toolchain's, not the module's.
        if (name.rfind("__", 0) == 0 || name.rfind("_fini", 0) == 0 || name.rfind("_init", 0) == 0)
            continue;
        // rfind(prefix, 0) == 0 above is a starts-with test.
        names.insert(name);
    }
    const int rc = pclose(pipe);
    // A non-zero exit with no names means nm did not run, so the test is skipped instead of
    // failing; if names were read they are still checked.
    if (rc != 0 && names.empty()) GTEST_SKIP() << "nm is not available";
    // The four exports; graph-building functions callers need may join them,
    // but no C++ internals and none of the frame's own operations.
    for (const char *n : {"ztarbo", "ztextent", "ztextver", "ztvercn1"})
        EXPECT_EQ(names.count(n), 1u) << n;
    // "_Z" is the Itanium C++ mangling prefix, so any exported C++ function is caught as well as
    // the frame's own C-named operations.
    const char *internal[] = {"Instance_", "Extension_", "Options_",  "Sort_",  "WStr_",
                              "Str_",      "Rand_",      "RunTimer_", "Clock_", "JnlLogHandler_",
                              "Session_",  "Missing_",   "_Z"};
    // All offenders are gathered into one failure message.
    std::string unexpected;
    for (const std::string &n : names)
        for (const char *prefix : internal)
            if (n.rfind(prefix, 0) == 0) unexpected += n + " ";
    EXPECT_TRUE(unexpected.empty()) << "unexpected exports: " << unexpected;
}

}  // namespace
