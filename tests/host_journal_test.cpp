// The stand-in host's journals and logs: typed argument reading by catalogue
// signature, rendering, formatted texts, the HostLog view and Merge.
#include <gtest/gtest.h>

#include <cstdarg>

#include "host/zt_standin.h"

namespace {

using zthost::Arg;
using zthost::Entry;

// Turns a C variadic call into the va_list that readArguments consumes, so tests pass values
// exactly as the caller of a catalogue message would.
std::vector<Arg> read(const char *signature, ...) {
    va_list args;
    va_start(args, signature);
    std::vector<Arg> out = zthost::readArguments(signature, args);
    va_end(args);
    return out;
}

// The log's V operations take a va_list, so this helper and reportTextV collect their trailing
// arguments and end the list after the call.
uint32_t reportV(ZtLog *log, int64_t severity, int64_t id, ...) {
    va_list args;
    va_start(args, id);
    uint32_t status = log->ReportV(log, severity, id, args);
    va_end(args);
    return status;
}

uint32_t reportTextV(ZtLog *log, int64_t severity, std::u16string_view format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t status =
        log->ReportTextV(log, severity, format.data(), static_cast<int64_t>(format.size()), args);
    va_end(args);
    return status;
}

TEST(HostJournal, ReadsTypedArgumentsBySignature) {
    const char16_t text[] = u"abcdef";
    // Five letters read six values. 't' takes a length and then a pointer, so 3 and text make one
    // argument, while 'z' takes u"line" alone.
    std::vector<Arg> a =
        read("ildtz", int32_t{-5}, int64_t{1} << 40, 2.25, int64_t{3}, text, u"line");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].kind, 'i');
    EXPECT_EQ(a[0].integer, -5);
    EXPECT_EQ(a[1].integer, int64_t{1} << 40);
    EXPECT_EQ(a[2].real, 2.25);
    EXPECT_EQ(a[3].text, u"abc");  // the length bounds the text
    EXPECT_EQ(a[4].text, u"line");
}

TEST(HostJournal, RendersCatalogueArguments) {
    const auto render = [](const Arg &a) { return zthost::renderCatalogue(0x82fff002u, {a}); };
    EXPECT_EQ(render(Arg{'i', -12, 0.0, {}}), u"-12");
    EXPECT_EQ(render(Arg{'l', int64_t{5000000000}, 0.0, {}}), u"5000000000");
    EXPECT_EQ(render(Arg{'d', 0, 0.125, {}}), u"0.125");
    EXPECT_EQ(render(Arg{'t', 0, 0.0, u"txt"}), u"txt");
    // Id 0x82fff0cc takes two texts and places the second one before the first in its message.
    EXPECT_EQ(
        zthost::renderCatalogue(0x82fff0ccu, {Arg{'t', 0, 0.0, u"GraphDFS_Init"},
                                              Arg{'t', 0, 0.0, u"GraphDFS_Traverse"}}),
        u"The graph was not prepared for GraphDFS_Traverse: GraphDFS_Init was not requested.");
    // An id without a catalogue entry renders as its hex number and has no signature.
    EXPECT_EQ(zthost::renderCatalogue(0x82fff123u, {}), u"message 0x82fff123");
    EXPECT_STREQ(zthost::catalogueSignature(0x82fff0ccu), "tt");
    EXPECT_EQ(zthost::catalogueSignature(0x82fff123u), nullptr);
}

TEST(HostJournal, RecordsCatalogueMessagesAndTexts) {
    zthost::Host host;
    auto journal = host.createJournal();
    ZtJournal *j = journal->journal();
    const char16_t init[] = u"GraphDFS_Init";
    const char16_t traverse[] = u"GraphDFS_Traverse";
    // Each text goes with its length, as the signature "tt" needs: 13 for "GraphDFS_Init" and 17
    // for "GraphDFS_Traverse".
    EXPECT_EQ(j->Report(j, 4, static_cast<int32_t>(0x82fff0ccu), int64_t{13}, init, int64_t{17},
                        traverse),
              0u);
    EXPECT_EQ(j->Report(j, 2, static_cast<int32_t>(0x82fff002u), u"-----"), 0u);
    EXPECT_EQ(j->Report(j, 3, static_cast<int32_t>(0x82fff123u), 1, 2, 3),
              0u);  // unknown: no arguments read
    // "%4d" pads 7 to "   7", which gives "it    7". "%12.10f" of 0.5 is exactly twelve units
    // wide.
    const std::u16string format = u"it %4d obj %12.10f %s";
    EXPECT_EQ(
        j->ReportText(j, 101, format.data(), static_cast<int64_t>(format.size()), 7, 0.5, u"ok"),
        0u);

    std::vector<Entry> e = journal->entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].severity, 4);
    EXPECT_EQ(e[0].id, 0x82fff0ccu);
    ASSERT_EQ(e[0].args.size(), 2u);
    EXPECT_EQ(e[0].args[1].text, u"GraphDFS_Traverse");
    EXPECT_EQ(
        e[0].text,
        u"The graph was not prepared for GraphDFS_Traverse: GraphDFS_Init was not requested.");
    EXPECT_EQ(e[1].text, u"-----");
    EXPECT_EQ(e[2].id, 0x82fff123u);
    EXPECT_TRUE(e[2].args.empty());
    EXPECT_EQ(e[2].text, u"message 0x82fff123");
    EXPECT_EQ(e[3].severity, 101);  // kept as given
    // Text entries carry id 0, since no catalogue message is involved.
    EXPECT_EQ(e[3].id, 0u);
    EXPECT_EQ(e[3].text, u"it    7 obj 0.5000000000 ok");
    // The transcript prefixes each line with its severity in brackets.
    EXPECT_EQ(journal->transcript().substr(0, 8), u"[4] The ");

    // HostLog is a view of the same journal
    ZtLog *view = j->HostLog(j);
    ASSERT_NE(view, nullptr);
    // Severity 0 and id 0x82fff002 sent through the view land in the journal's own entries.
    EXPECT_EQ(reportV(view, 0, 0x82fff002, u"via log"), 0u);
    EXPECT_EQ(journal->entries().back().text, u"via log");
    journal->clear();
    EXPECT_TRUE(journal->entries().empty());
}

TEST(HostJournal, MergeCopiesOnlyNewEntries) {
    zthost::Host host;
    auto journal = host.createJournal();
    ZtJournal *j = journal->journal();
    ZtToolkit *tk = host.toolkit();
    ZtLogAttributes attributes{0, 0, 0x10000, 0};
    // A toolkit log is a live handle of the host, so it must be released before liveHandles can
    // reach zero.
    ZtLog *worker = tk->CreateLog(tk, &attributes, 0, "thread_journal");
    ASSERT_NE(worker, nullptr);
    auto other = host.createLog();

    reportTextV(worker, 0, u"one %d", 1);
    reportTextV(worker, 0, u"two");
    // The journal remembers how many of worker's entries it has taken. After this merge that is
    // two, so the next merge finds nothing and the one after takes only "three".
    EXPECT_EQ(j->Merge(j, worker), 0u);
    EXPECT_EQ(j->Merge(j, worker), 0u);  // nothing new
    reportTextV(worker, 3, u"three");
    EXPECT_EQ(j->Merge(j, worker), 0u);
    std::vector<Entry> e = journal->entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].text, u"one 1");
    EXPECT_EQ(e[2].text, u"three");
    EXPECT_EQ(e[2].severity, 3);

    // a log keeps its own count per source
    ZtLog *target = other->log();
    // other's log has merged nothing from worker yet. It takes all three entries here and then
    // only "four", four in all.
    EXPECT_EQ(target->Merge(target, worker, 1), 0u);
    reportTextV(worker, 0, u"four");
    EXPECT_EQ(target->Merge(target, worker, 1), 0u);
    EXPECT_EQ(other->entries().size(), 4u);
    // The journal's own count for worker stayed at three, so it takes just "four".
    EXPECT_EQ(j->Merge(j, worker), 0u);
    EXPECT_EQ(journal->entries().size(), 4u);

    // A null source is refused with a nonzero status.
    EXPECT_EQ(j->Merge(j, nullptr), 0x803fc003u);
    EXPECT_EQ(worker->Release(worker), 0u);
    EXPECT_EQ(host.liveHandles(), 0);
}

// A source cleared after a merge: every entry written since that merge
// arrives, whether fewer, as many or more than were merged before.
TEST(HostJournal, MergeAfterTheSourceWasClearedTakesEverythingWrittenSince) {
    // One, three and four entries are fewer than, as many as and more than the three merged before
    // the clear.
    for (int later : {1, 3, 4}) {
        zthost::Host host;
        auto journal = host.createJournal();
        ZtJournal *j = journal->journal();
        auto source = host.createLog();
        ZtLog *src = source->log();
        for (int k = 0; k < 3; ++k) reportTextV(src, 0, u"before %d", k);
        ASSERT_EQ(j->Merge(j, src), 0u);
        source->clear();
        for (int k = 0; k < later; ++k) reportTextV(src, 0, u"after %d", k);
        ASSERT_EQ(j->Merge(j, src), 0u);
        std::vector<Entry> e = journal->entries();
        // Nothing from before the clear is copied twice: the three old entries plus every new one.
        ASSERT_EQ(e.size(), 3u + static_cast<uint32_t>(later)) << later;
        EXPECT_EQ(e[3].text, u"after 0") << later;
        // The last text ends in the digit later - 1, for example "after 3" when later is 4. One
        // digit is enough because later is at most 4.
        EXPECT_EQ(e.back().text,
                  u"after " + std::u16string(1, static_cast<char16_t>(u'0' + later - 1)));
        ASSERT_EQ(j->Merge(j, src), 0u);  // nothing new
        EXPECT_EQ(journal->entries().size(), 3u + static_cast<uint32_t>(later)) << later;
    }
}

}  // namespace
