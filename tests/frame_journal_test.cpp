// JnlLogHandler: a host log serving as the module's journal.
#include <gtest/gtest.h>

#include "base/report.h"
#include "frame/journal_handler.h"
#include "host/zt_standin.h"
#include "tests/support/fault_sweep.h"

namespace {

// Every test here needs the host's toolkit installed through ztextent for the module's calls to
// work; TearDown clears it so no test leaves it set for the next.
class FrameJournalHandler : public ::testing::Test {
protected:
    void SetUp() override { ztextent(host.toolkit()); }
    void TearDown() override { ztextent(nullptr); }
    zthost::Host host;
};

// Only severities 100 and 101 are lowered to 0 in the host log; every other value, 99 and 102
// included, is written unchanged, and each entry keeps its id and text.
TEST_F(FrameJournalHandler, ForwardsWithIterationSeveritiesLowered) {
    auto log = host.createLog();
    zt::JnlLogHandler *handler = zt::JnlLogHandler_Create(log->log());
    ASSERT_NE(handler, nullptr);
    // The journal view shares the handler's address, so the journal interface lies at the start of
    // the handler and either pointer names the same object.
    ZtJournal *journal = zt::asJournal(handler);
    EXPECT_EQ(static_cast<void *>(journal), static_cast<void *>(handler));

    const struct {
        int32_t given;
        int32_t logged;
    } severities[] = {{101, 0}, {100, 0}, {3, 3}, {4, 4}, {2, 2}, {0, 0}, {99, 99}, {102, 102}};
    for (const auto &s : severities) {
        EXPECT_EQ(zt::reportTo<0x82fff002u>(journal, s.given, zt::Line{u"line"}), 0u);
    }
    // A catalogue id with its top bit set travels as the 32-bit id.
    EXPECT_EQ(zt::reportTo<0x82fff0ccu>(journal, 4, zt::text(u"GraphDFS_Init"),
                                        zt::text(u"GraphDFS_Traverse")),
              0u);
    // The free-text entry obeys the same lowering (101 becomes 0) and formats "n=%d" with 17 into
    // "n=17", as checked against the last entry.
    EXPECT_EQ(journal->ReportText(journal, 101, u"n=%d", 4, int32_t{17}), 0u);

    const auto entries = log->entries();
    // Eight severity entries, then the catalogue entry, then the text entry, all in the order they
    // were reported.
    ASSERT_EQ(entries.size(), std::size(severities) + 2);
    for (std::size_t i = 0; i < std::size(severities); ++i) {
        EXPECT_EQ(entries[i].severity, severities[i].logged) << severities[i].given;
        EXPECT_EQ(entries[i].id, 0x82fff002u);
        EXPECT_EQ(entries[i].text, u"line");
    }
    const zthost::Entry &refusal = entries[std::size(severities)];
    EXPECT_EQ(refusal.id, 0x82fff0ccu);
    ASSERT_EQ(refusal.args.size(), 2u);
    EXPECT_EQ(refusal.args[0].text, u"GraphDFS_Init");
    EXPECT_EQ(refusal.args[1].text, u"GraphDFS_Traverse");
    EXPECT_EQ(entries.back().severity, 0);
    EXPECT_EQ(entries.back().text, u"n=17");

    // HostLog answers the log given to Create, and Destroy answers 0 even after reports were
    // forwarded.
    EXPECT_EQ(journal->HostLog(journal), log->log());
    EXPECT_EQ(journal->Destroy(journal), 0u);
}

// A second handler writes into its own log; Merge then copies that log's entries into the first
// handler's log.
TEST_F(FrameJournalHandler, MergesOtherLogsIntoItsLog) {
    auto log = host.createLog();
    auto worker = host.createLog();
    zt::JnlLogHandler *handler = zt::JnlLogHandler_Create(log->log());
    ASSERT_NE(handler, nullptr);
    ZtJournal *journal = zt::asJournal(handler);
    ZtLog *source = worker->log();
    zt::JnlLogHandler *workerHandler = zt::JnlLogHandler_Create(source);
    ASSERT_NE(workerHandler, nullptr);
    zt::reportTo<0x82fff0dau>(zt::asJournal(workerHandler), 3);
    EXPECT_EQ(journal->Merge(journal, source), 0u);
    // The second Merge must copy nothing, so the target log holds one entry, not two.
    EXPECT_EQ(journal->Merge(journal, source), 0u);  // only new entries are copied
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 0x82fff0dau);
    EXPECT_EQ(journal->Destroy(journal), 0u);
    EXPECT_EQ(zt::asJournal(workerHandler)->Destroy(zt::asJournal(workerHandler)), 0u);
}

// Create takes one pool from the host, and Destroy gives exactly that pool back.
TEST_F(FrameJournalHandler, DestroyFreesItsPoolAndLeavesTheLog) {
    auto log = host.createLog();
    const int64_t pools = host.livePools();
    zt::JnlLogHandler *handler = zt::JnlLogHandler_Create(log->log());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(host.livePools(), pools + 1);
    EXPECT_EQ(handler->log, log->log());
    // A fresh handler starts with its earlier pointer null.
    EXPECT_EQ(handler->earlier, nullptr);
    ZtJournal *journal = zt::asJournal(handler);
    zt::reportTo<0x82fff0f6u>(journal, 3);
    EXPECT_EQ(journal->Destroy(journal), 0u);
    EXPECT_EQ(host.livePools(), pools);
    // The log still works and keeps what it got.
    EXPECT_EQ(log->entries().size(), 1u);
    // A new handler on the same log appends after the entry the destroyed handler left, so the
    // count goes from 1 to 2.
    zt::JnlLogHandler *again = zt::JnlLogHandler_Create(log->log());
    ASSERT_NE(again, nullptr);
    zt::reportTo<0x82fff0f7u>(zt::asJournal(again), 3);
    EXPECT_EQ(log->entries().size(), 2u);
    EXPECT_EQ(zt::JnlLogHandler_Destroy(zt::asJournal(again)), 0u);
}

// A null log is refused, and a failure when the first pool is created yields null; in both cases
// no pool is left behind.
TEST_F(FrameJournalHandler, CreationFailuresLeaveNothing) {
    auto log = host.createLog();
    const int64_t pools = host.livePools();
    EXPECT_EQ(zt::JnlLogHandler_Create(nullptr), nullptr);
    host.faults().failPoolCreateAt = 1;
    EXPECT_EQ(zt::JnlLogHandler_Create(log->log()), nullptr);
    // Setting -1 turns pool-creation failure off again before the allocation sweep.
    host.faults().failPoolCreateAt = -1;
    // Each allocation is failed in turn, and every failed create must answer null without leaking
    // a pool; the run that succeeds is destroyed at once.
    EXPECT_GE(faultsweep::failEachAllocation(
                  host, [&] { return zt::JnlLogHandler_Create(log->log()); },
                  [&](int64_t at, zt::JnlLogHandler *handler) {
                      EXPECT_EQ(handler, nullptr) << at;
                      EXPECT_EQ(host.livePools(), pools) << at;
                  },
                  [&](zt::JnlLogHandler *handler) {
                      ASSERT_NE(handler, nullptr);
                      ZtJournal *journal = zt::asJournal(handler);
                      EXPECT_EQ(journal->Destroy(journal), 0u);
                  }),
              1);
    EXPECT_EQ(host.livePools(), pools);
    // With no toolkit installed, Create answers null.
    ztextent(nullptr);
    EXPECT_EQ(zt::JnlLogHandler_Create(log->log()), nullptr);
}

}  // namespace
