// Instances: creation, cloning, destruction, the per-instance settings, the
// dash line and attached journal logs.
#include <gtest/gtest.h>

#include <string>

#include "base/report.h"
#include "frame/entries.h"
#include "frame/instance.h"
#include "frame/journal_handler.h"
#include "host/zt_standin.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/frame_fake_kind.h"
#include "zt_graph.h"

namespace {

using fake::FrameTest;
using fake::ScopedRow;
using fake::state;

// Uses the same fake::FrameTest fixture, with an extension in ext and the create, envOf and extEnv
// helpers.
class FrameInstance : public FrameTest {};

// Kinds outside ZT_KIND_FIRST..ZT_KIND_LAST, in-range kinds whose row is null, and a row without
// optionsCreate are all refused with ZT_E_INVALID, and none of them may leave a pool.
TEST_F(FrameInstance, KindsWithoutRowOrOutOfRangeLeaveNoPool) {
    const int64_t pools = host.livePools();
    for (int32_t kind : {-1, 0, 14, 1000}) {
        EXPECT_EQ(create(kind, ZT_E_INVALID), nullptr) << kind;
    }
    for (int32_t kind = ZT_KIND_FIRST; kind <= ZT_KIND_LAST; ++kind) {
        ScopedRow none(kind, nullptr);
        EXPECT_EQ(create(kind, ZT_E_INVALID), nullptr) << kind;
    }
    // A row without option constructor cannot make instances either.
    zt::KindOps noConstructor = fake::minimalRow();
    noConstructor.optionsCreate = nullptr;
    ScopedRow row(ZT_KIND_MST, noConstructor);
    EXPECT_EQ(create(ZT_KIND_MST, ZT_E_INVALID), nullptr);
    EXPECT_EQ(host.livePools(), pools);
    EXPECT_FALSE(state.called("optionsCreate"));
}

// An instance gets its own pool and an Environment that allocates from that pool but shares the
// extension's timer; the options object made by the row is handed that same Environment.
TEST_F(FrameInstance, CreateFillsInstanceAndEnvironment) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    const int64_t pools = host.livePools();
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(host.livePools(), pools + 1);
    EXPECT_EQ(instance->extension, ext);
    EXPECT_EQ(instance->kind, ZT_KIND_MST);
    EXPECT_EQ(instance->result, nullptr);
    ASSERT_NE(instance->options, nullptr);
    ModulePrivate *priv = instance->priv;
    ASSERT_NE(priv, nullptr);
    ASSERT_NE(priv->pool, nullptr);
    EXPECT_EQ(priv->logHandler, nullptr);
    Environment *env = priv->env;
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->pool, priv->pool);
    EXPECT_EQ(env->timer, extEnv()->timer);
    EXPECT_EQ(static_cast<fake::Options *>(instance->options)->env, env);

    // Destroy returns the pool and frees the options, so optionsAlive goes back to 0.
    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
    EXPECT_EQ(host.livePools(), pools);
    EXPECT_EQ(state.optionsAlive, 0);
    // Destroying a null instance is accepted and answers 0.
    EXPECT_EQ(slots().instanceDestroy(nullptr), 0u);
}

// Creation needs a non-null extension and a stored toolkit: after ztextent(nullptr) both create
// and clone refuse, and only source's pool remains.
TEST_F(FrameInstance, NeedsExtensionAndStoredToolkit) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    const int64_t pools = host.livePools();
    uint32_t status = 0;
    EXPECT_EQ(slots().instanceCreate(nullptr, ZT_KIND_MST, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    // A null status pointer is tolerated on refusal.
    EXPECT_EQ(slots().instanceCreate(nullptr, ZT_KIND_MST, nullptr), nullptr);

    Instance *source = create(ZT_KIND_MST);
    ASSERT_NE(source, nullptr);
    ztextent(nullptr);
    status = 0;
    EXPECT_EQ(slots().instanceCreate(ext, ZT_KIND_MST, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    status = 0;
    EXPECT_EQ(slots().instanceClone(ext, source, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    EXPECT_EQ(host.livePools(), pools + 1);
    // Puts the host's toolkit back as the stored one before source is destroyed.
    ztextent(host.toolkit());
    EXPECT_EQ(slots().instanceDestroy(source), 0u);
}

// Fail the 1st, 2nd, 3rd ... allocation until creation succeeds: every
// failure answers 0x803fc002 and leaves no pool behind.
TEST_F(FrameInstance, AllocationFailureSweepLeavesNoPool) {
    // fullRow is used because clone needs an option copy, which minimalRow lacks (see
    // CloneRefusals).
    ScopedRow row(ZT_KIND_MST, fake::fullRow());
    Instance *source = create(ZT_KIND_MST);
    ASSERT_NE(source, nullptr);
    const int64_t pools = host.livePools();
    for (bool clone : {false, true}) {
        SCOPED_TRACE(clone ? "clone" : "create");
        uint32_t status = 0;
        // For create and then clone, the sweep refuses allocation 1, then 2, and so on; each
        // refused run must answer null with ZT_E_NOMEM and no extra pool, and the run that
        // succeeds is destroyed.
        const int64_t failures = faultsweep::failEachAllocation(
            host,
            [&] {
                return clone ? slots().instanceClone(ext, source, &status)
                             : slots().instanceCreate(ext, ZT_KIND_MST, &status);
            },
            [&](int64_t at, Instance *instance) {
                EXPECT_EQ(instance, nullptr) << "allocation " << at;
                EXPECT_EQ(status, ZT_E_NOMEM) << "allocation " << at;
                EXPECT_EQ(host.livePools(), pools) << "allocation " << at;
            },
            [&](Instance *instance) {
                ASSERT_NE(instance, nullptr);
                EXPECT_EQ(status, 0u);
                EXPECT_EQ(slots().instanceDestroy(instance), 0u);
            });
        EXPECT_EQ(failures, 4);  // Instance, private block, Environment, options
    }
    // Refusing the instance's pool itself also fails with ZT_E_NOMEM; setting -1 turns the fault
    // off again.
    host.faults().failPoolCreateAt = 1;
    uint32_t status = 0;
    EXPECT_EQ(slots().instanceCreate(ext, ZT_KIND_MST, &status), nullptr);
    EXPECT_EQ(status, ZT_E_NOMEM);
    host.faults().failPoolCreateAt = -1;
    EXPECT_EQ(host.livePools(), pools);
    EXPECT_EQ(slots().instanceDestroy(source), 0u);
}

// A failing status from the row's option constructor becomes create's own status, and the
// instance's pool is released.
TEST_F(FrameInstance, OptionConstructorFailureIsTheInstancesFailure) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    const int64_t pools = host.livePools();
    state.optionsCreateStatus = ZT_E_INVALID;
    EXPECT_EQ(create(ZT_KIND_MST, ZT_E_INVALID), nullptr);
    EXPECT_EQ(host.livePools(), pools);
}

// Interrupt callback that always returns 1; the tests only store and compare its address.
int32_t stopNow(void *) { return 1; }

// A clone is built from the extension's template, not the source's Environment: it gets
// extJournal, width 20 (20 - 6 = 14 dashes) and no callback, though source set its own journal,
// width 90 and callback; its options are a new copy holding option 100 = 42, and no result is
// carried over.
TEST_F(FrameInstance, CloneTakesTheExtensionsSettingsAndNoResult) {
    ScopedRow row(ZT_KIND_MST, fake::fullRow());
    auto extJournal = host.createJournal();
    auto ownJournal = host.createJournal();
    slots().extSetJournal(ext, extJournal->journal());
    slots().extSetLineWidth(ext, 20);
    Instance *source = create(ZT_KIND_MST);
    ASSERT_NE(source, nullptr);
    int argument = 0;
    slots().setJournal(source, ownJournal->journal());
    slots().setLineWidth(source, 90);
    slots().setInterruptCheck(source, &argument, stopNow);
    slots().setIntOption(source, 100, 42);
    Graph graph{};  // never read by the fake row
    ASSERT_EQ(slots().solve(source, &graph), 0u);
    ASSERT_NE(source->result, nullptr);

    // 0xDEAD seeds the status so the test sees the clone write 0 on success.
    uint32_t status = 0xDEAD;
    Instance *clone = slots().instanceClone(ext, source, &status);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(clone->kind, ZT_KIND_MST);
    EXPECT_EQ(clone->result, nullptr);
    EXPECT_NE(clone->options, source->options);
    EXPECT_EQ(static_cast<fake::Options *>(clone->options)->env, envOf(clone));
    uint32_t value = 0;
    EXPECT_EQ(slots().getIntOption(clone, 100, &value), 0u);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(envOf(clone)->journal, extJournal->journal());
    EXPECT_EQ(envOf(clone)->lineWidth, 20);
    EXPECT_EQ(std::u16string(envOf(clone)->dashLine), std::u16string(14, u'-'));
    EXPECT_EQ(envOf(clone)->interruptFn, nullptr);
    EXPECT_EQ(envOf(clone)->interruptArg, nullptr);

    EXPECT_EQ(slots().instanceDestroy(clone), 0u);
    EXPECT_EQ(slots().instanceDestroy(source), 0u);
    // The clone never had a result and source's is freed by its destroy, so none remain.
    EXPECT_EQ(state.resultsAlive, 0);
}

// minimalRow has no option copy, so even a valid source cannot be cloned; a null source or
// extension is refused too, and only source's pool exists afterwards.
TEST_F(FrameInstance, CloneRefusals) {
    ScopedRow row(ZT_KIND_CONCOMP, fake::minimalRow());  // no option copy
    const int64_t pools = host.livePools();
    Instance *source = create(ZT_KIND_CONCOMP);
    ASSERT_NE(source, nullptr);
    uint32_t status = 0;
    EXPECT_EQ(slots().instanceClone(ext, source, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    status = 0;
    EXPECT_EQ(slots().instanceClone(ext, nullptr, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    status = 0;
    EXPECT_EQ(slots().instanceClone(nullptr, source, &status), nullptr);
    EXPECT_EQ(status, ZT_E_INVALID);
    EXPECT_EQ(host.livePools(), pools + 1);
    EXPECT_EQ(slots().instanceDestroy(source), 0u);
}

// A failed free stops the destroy there; the instance stays whole, and a
// later destroy frees only what is left.
TEST_F(FrameInstance, DestroyStopsAtAFailedFree) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    const int64_t pools = host.livePools();
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    Graph graph{};  // never read by the fake row
    ASSERT_EQ(slots().solve(instance, &graph), 0u);

    state.resultFreeStatus = 0x11u;
    // Destroy frees the result first and returns the failing status unchanged, leaving the result,
    // options and pool in place.
    EXPECT_EQ(slots().instanceDestroy(instance), 0x11u);
    EXPECT_NE(instance->result, nullptr);
    EXPECT_FALSE(state.called("optionsFree"));
    EXPECT_EQ(host.livePools(), pools + 1);

    state.resultFreeStatus = 0;
    state.optionsFreeStatus = 0x22u;
    // The second try frees the result and clears the pointer, then stops at the options with 0x22;
    // the pool is still kept.
    EXPECT_EQ(slots().instanceDestroy(instance), 0x22u);
    EXPECT_EQ(state.resultsAlive, 0);
    EXPECT_EQ(instance->result, nullptr);
    EXPECT_EQ(host.livePools(), pools + 1);

    state.optionsFreeStatus = 0;
    state.calls.clear();
    // The third try finds the result already null, so it frees only the options and the pool.
    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
    EXPECT_FALSE(state.called("resultFree"));  // freed once only
    EXPECT_EQ(host.livePools(), pools);
}

TEST_F(FrameInstance, DestroyRefusesABrokenInstance) {
    Instance broken{};
    broken.kind = ZT_KIND_MST;
    // A zero-initialised Instance has no private block, so destroy refuses it.
    EXPECT_EQ(slots().instanceDestroy(&broken), ZT_E_INVALID);  // no private block
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    // 14 is outside the kind range, so destroy refuses even a whole instance; restoring the kind
    // lets the real destroy succeed.
    instance->kind = 14;
    EXPECT_EQ(slots().instanceDestroy(instance), ZT_E_INVALID);
    instance->kind = ZT_KIND_MST;
    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
}

// The dash line: min(width, 1022) - 6 dashes, an empty line for 1 to 6, none
// below 1.
TEST_F(FrameInstance, DashLineWidths) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    auto journal = host.createJournal();
    slots().setJournal(instance, journal->journal());
    // Widths above 1022 are clamped: 1023 and 1 << 30 both give 1022 - 6 = 1016; 7 gives 1, and 1
    // to 6 give an empty line.
    const struct {
        int32_t width;
        int dashes;
    } cases[] = {{80, 74},     {1, 0},       {6, 0},       {7, 1},
                 {1021, 1015}, {1022, 1016}, {1023, 1016}, {1 << 30, 1016}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // Each width is set once on the instance and once on the extension template; both compute
        // the dash line the same way.
        for (int where = 0; where < 2; ++where) {
            Environment *env = envOf(instance);
            if (where == 0) {
                ASSERT_EQ(slots().setLineWidth(instance, c.width), 0u);
            } else {
                ASSERT_EQ(slots().extSetLineWidth(ext, c.width), 0u);
                env = extEnv();
            }
            EXPECT_EQ(env->lineWidth, c.width);
            EXPECT_EQ(std::u16string(env->dashLine),
                      std::u16string(static_cast<size_t>(c.dashes), u'-'));
        }
    }
    // Widths below 1 keep the width and print no dash line.
    journal->clear();
    // Widths 0 and -5 are stored as given, and reportDashLine writes nothing to the journal for
    // them.
    for (int32_t width : {0, -5}) {
        ASSERT_EQ(slots().setLineWidth(instance, width), 0u);
        EXPECT_EQ(envOf(instance)->lineWidth, width);
        zt::reportDashLine(envOf(instance));
    }
    EXPECT_TRUE(journal->entries().empty());
    // Width 10 gives 10 - 6 = 4 dashes, written as one journal entry.
    ASSERT_EQ(slots().setLineWidth(instance, 10), 0u);
    zt::reportDashLine(envOf(instance));
    const auto entries = journal->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 0x82fff002u);
    EXPECT_EQ(entries[0].text, u"----");
    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
}

// A null instance and one without a private block are refused by every setter, the memory query
// and attachJournalLog alike.
TEST_F(FrameInstance, SettersNeedAWholeInstance) {
    Instance noPrivate{};
    for (Instance *bad : {static_cast<Instance *>(nullptr), &noPrivate}) {
        EXPECT_EQ(slots().setJournal(bad, nullptr), ZT_E_INVALID);
        EXPECT_EQ(slots().setLineWidth(bad, 80), ZT_E_INVALID);
        EXPECT_EQ(slots().setInterruptCheck(bad, nullptr, nullptr), ZT_E_INVALID);
        uint64_t a = 1, b = 1;
        EXPECT_EQ(slots().getMemoryUsage(bad, &a, &b), ZT_E_INVALID);
        auto log = host.createLog();
        EXPECT_EQ(slots().attachJournalLog(bad, log->log()), ZT_E_INVALID);
    }
}

// Instance setters write only the instance's Environment; the extension template keeps its null
// journal and callback.
TEST_F(FrameInstance, SettersChangeOnlyTheInstance) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    auto journal = host.createJournal();
    int argument = 0;
    EXPECT_EQ(slots().setJournal(instance, journal->journal()), 0u);
    EXPECT_EQ(slots().setInterruptCheck(instance, &argument, stopNow), 0u);
    EXPECT_EQ(envOf(instance)->journal, journal->journal());
    EXPECT_EQ(envOf(instance)->interruptFn, &stopNow);
    EXPECT_EQ(envOf(instance)->interruptArg, &argument);
    EXPECT_EQ(extEnv()->journal, nullptr);
    EXPECT_EQ(extEnv()->interruptFn, nullptr);
    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
}

// The first output is the pool's held bytes minus its spare bytes, the second the spare bytes,
// both taken from the pool's GetStats.
TEST_F(FrameInstance, MemoryUsageReadsThePool) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    uint64_t inUse = 0xDEAD, second = 0xDEAD;
    EXPECT_EQ(slots().getMemoryUsage(instance, &inUse, &second), 0u);
    uint64_t held = 0, spare = 0;
    ASSERT_EQ(instance->priv->pool->GetStats(instance->priv->pool, &held, &spare), 0u);
    EXPECT_EQ(inUse, held - spare);
    EXPECT_EQ(second, spare);
    // In-use memory must at least cover the three blocks the frame allocates from the instance
    // pool.
    EXPECT_GE(inUse, sizeof(Instance) + sizeof(ModulePrivate) + sizeof(Environment));
    // Null outputs are skipped and the call still answers 0.
    EXPECT_EQ(slots().getMemoryUsage(instance, nullptr, nullptr), 0u);
    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
}

// Each attach wraps the host log in a new journal handler with its own pool, which becomes both
// the Environment's journal and priv->logHandler; earlier handlers stay until destroy, which
// releases every handler pool.
TEST_F(FrameInstance, AttachedLogsLiveUntilTheInstanceGoes) {
    ScopedRow row(ZT_KIND_MST, fake::minimalRow());
    const int64_t pools = host.livePools();
    Instance *instance = create(ZT_KIND_MST);
    ASSERT_NE(instance, nullptr);
    // A null log is refused with ZT_E_INVALID.
    EXPECT_EQ(slots().attachJournalLog(instance, nullptr), ZT_E_INVALID);

    auto first = host.createLog();
    auto second = host.createLog();
    ASSERT_EQ(slots().attachJournalLog(instance, first->log()), 0u);
    ZtJournal *firstJournal = envOf(instance)->journal;
    ASSERT_NE(firstJournal, nullptr);
    EXPECT_EQ(instance->priv->logHandler, firstJournal);
    // HostLog gives back the log the handler wraps.
    EXPECT_EQ(firstJournal->HostLog(firstJournal), first->log());
    EXPECT_EQ(host.livePools(), pools + 2);

    ASSERT_EQ(slots().attachJournalLog(instance, second->log()), 0u);
    ZtJournal *secondJournal = envOf(instance)->journal;
    EXPECT_NE(secondJournal, firstJournal);
    EXPECT_EQ(instance->priv->logHandler, secondJournal);
    // The first handler is not freed by the second attach: one more pool again, pools + 3 in all.
    EXPECT_EQ(host.livePools(), pools + 3);

    // The earlier handler still works: a solve may hold it.
    zt::reportTo<0x82fff0dau>(firstJournal, ZT_SEV_WARNING);
    zt::report<0x82fff0f6u>(envOf(instance), ZT_SEV_NOTE);
    ASSERT_EQ(first->entries().size(), 1u);
    EXPECT_EQ(first->entries()[0].id, 0x82fff0dau);
    ASSERT_EQ(second->entries().size(), 1u);
    EXPECT_EQ(second->entries()[0].id, 0x82fff0f6u);

    // A handler that cannot be made leaves the journal as it was.
    host.faults().failPoolCreateAt = 1;
    EXPECT_EQ(slots().attachJournalLog(instance, first->log()), ZT_E_NOMEM);
    host.faults().failPoolCreateAt = -1;
    EXPECT_EQ(envOf(instance)->journal, secondJournal);

    EXPECT_EQ(slots().instanceDestroy(instance), 0u);
    EXPECT_EQ(host.livePools(), pools);
    // Destroy frees the handlers but not the host's logs, so the first log still holds its entry.
    EXPECT_EQ(first->entries().size(), 1u);  // the logs stay the host's
}

}  // namespace
