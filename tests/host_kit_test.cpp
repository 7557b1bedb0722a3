// The host kit's own behaviour: printing journals (what they print, what
// they keep), streams written to their files, and an operation of its table
// replaced by a host that falls back on the kit's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/ztarbo_host.h"
#include "zt_status.h"

namespace {

std::string readAll(FILE *file) {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    return out;
}

struct Kit {
    ZtHostKit *kit = ZtHostKit_Create();
    ~Kit() { ZtHostKit_Destroy(kit); }
};

// One message of each sort: a catalogue error with a text argument, a note,
// and an iteration-log line.
void reportThree(ZtJournal *journal) {
    const char16_t what[] = u"clique";
    journal->Report(journal, ZT_SEV_NOTE, static_cast<int32_t>(0x82fff0d7u),
                    static_cast<int64_t>(6), what);
    journal->Report(journal, ZT_SEV_ERROR, static_cast<int32_t>(0x82fff0d7u),
                    static_cast<int64_t>(6), what);
    journal->ReportText(journal, ZT_SEV_ITER_LINE, u"%d pivots", 9, 42);
}

TEST(HostKit, JournalPrintsFromItsSeverityAndKeepsOnlyWhenAsked) {
    Kit k;
    ASSERT_NE(k.kit, nullptr);
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const struct {
        int32_t from;
        uint32_t flags;
        const char *printed;
        int64_t kept;
    } cases[] = {
        {ZT_SEV_WARNING, 0, "[4] The graph is not undirected, as clique needs.\n", 0},
        {ZT_SEV_TRACE, ZT_HOSTKIT_JOURNAL_KEEP,
         "[2] The graph is not undirected, as clique needs.\n"
         "[4] The graph is not undirected, as clique needs.\n",
         3},
        {ZT_SEV_ERROR, ZT_HOSTKIT_JOURNAL_ITERATIONS,
         "[4] The graph is not undirected, as clique needs.\n[101] 42 pivots\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        ASSERT_EQ(ftruncate(fileno(out), 0), 0);
        std::rewind(out);
        ZtJournal *journal = ZtHostKit_CreateJournal(k.kit, out, c.from, c.flags);
        ASSERT_NE(journal, nullptr);
        reportThree(journal);
        EXPECT_EQ(readAll(out), c.printed);
        EXPECT_EQ(ZtHostKit_JournalCount(journal), c.kept);
    }
    std::fclose(out);
}

TEST(HostKit, KeptEntriesReadBackCutToTheBufferAndClear) {
    Kit k;
    ZtJournal *journal = ZtHostKit_CreateJournal(k.kit, nullptr, 0, ZT_HOSTKIT_JOURNAL_KEEP);
    ASSERT_NE(journal, nullptr);
    reportThree(journal);
    uint32_t id = 7;
    char text[10];
    EXPECT_EQ(ZtHostKit_JournalEntry(journal, 1, &id, text, sizeof text), ZT_SEV_ERROR);
    EXPECT_EQ(id, 0x82fff0d7u);
    EXPECT_STREQ(text, "The graph");
    EXPECT_EQ(ZtHostKit_JournalEntry(journal, 2, &id, text, sizeof text), ZT_SEV_ITER_LINE);
    EXPECT_EQ(id, 0u);
    EXPECT_STREQ(text, "42 pivots");
    // A character that does not fit whole is left out, not cut in two.
    journal->ReportText(journal, ZT_SEV_NOTE, u"ab\u00e9", 3);
    EXPECT_EQ(ZtHostKit_JournalEntry(journal, 3, &id, text, 4), ZT_SEV_NOTE);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(ZtHostKit_JournalEntry(journal, 3, &id, text, 5), ZT_SEV_NOTE);
    EXPECT_STREQ(text, "ab\xc3\xa9");
    EXPECT_EQ(ZtHostKit_JournalEntry(journal, 4, &id, text, sizeof text), -1);
    EXPECT_EQ(ZtHostKit_JournalEntry(journal, -1, &id, text, sizeof text), -1);
    ZtHostKit_JournalClear(journal);
    EXPECT_EQ(ZtHostKit_JournalCount(journal), 0);
    // A journal the kit did not make is no journal of the kit's.
    ZtJournal other{};
    EXPECT_EQ(ZtHostKit_JournalCount(&other), 0);
    EXPECT_EQ(ZtHostKit_JournalEntry(&other, 0, &id, text, sizeof text), -1);
}

// The file block and descriptor of OpenStream (8-byte pointers).
struct File {
    const char16_t *name;
    uint64_t length;
    uint32_t first, pad0;
    uint64_t second;
    uint32_t third, pad1;
};
struct Descriptor {
    const char16_t *module;
    uint64_t length;
    const File *file;
    uint64_t r0, r1;
};

TEST(HostKit, StreamsWriteTheirNamedFileLineByLine) {
    Kit k;
    ZtToolkit *tk = ZtHostKit_Toolkit(k.kit);
    char folder[] = "/tmp/hostkit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::u16string name;
    for (const char *c = folder; *c != 0; ++c) name.push_back(static_cast<char16_t>(*c));
    name += u"/networkinfo.txt";
    const File file{name.c_str(), name.size(), 1, 0, 0, 0, 0};
    const Descriptor writer{u"ztwriter", 8, &file, 0, 0};
    ZtStream *s = tk->OpenStream(tk, &writer, 0, "ztrw_network");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Write(s, u"one", 3, 1), ZT_OK);
    EXPECT_EQ(s->Write(s, u"", 0, 1), ZT_OK);
    EXPECT_EQ(s->Write(s, u"three", 5, 1), ZT_OK);
    EXPECT_EQ(s->Close(s), ZT_OK);
    EXPECT_EQ(s->Write(s, u"late", 4, 1), ZT_E_INVALID);
    EXPECT_EQ(s->Release(s), ZT_OK);
    const std::string path = std::string(folder) + "/networkinfo.txt";
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), "one\n\nthree\n");
    // A file that cannot be made opens no stream.
    const std::u16string missing = name + u"/below-a-file";
    const File bad{missing.c_str(), missing.size(), 1, 0, 0, 0, 0};
    const Descriptor badWriter{u"ztwriter", 8, &bad, 0, 0};
    EXPECT_EQ(tk->OpenStream(tk, &badWriter, 0, "ztrw_network"), nullptr);
    std::remove(path.c_str());
    rmdir(folder);
}

void *(*gKitLoad)(ZtToolkit *, const char16_t *, int64_t, ZtSession *) = nullptr;
int gLoads = 0;

void *countingLoad(ZtToolkit *toolkit, const char16_t *name, int64_t length, ZtSession *session) {
    ++gLoads;
    return gKitLoad(toolkit, name, length, session);
}

TEST(HostKit, AReplacedOperationFallsBackOnTheKits) {
    Kit k;
    ZtToolkit *tk = ZtHostKit_Toolkit(k.kit);
    gKitLoad = tk->LoadModule;
    gLoads = 0;
    tk->LoadModule = countingLoad;
    auto *timer = static_cast<ZtTimer *>(tk->LoadModule(tk, u"zttick", 6, nullptr));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(timer->Release(timer), ZT_OK);
    // The kit's other operations still find their kit through the table.
    ZtPool *pool = tk->CreatePool(tk, nullptr, nullptr, "p");
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool->Allocate(pool, 64, ZT_POOL_ZERO_FILL), nullptr);
    EXPECT_EQ(ZtHostKit_Toolkit(k.kit)->LoadModule, countingLoad);
}

}  // namespace

extern "C" int openblas_get_num_threads(void) __attribute__((weak));

namespace {

// The setter is found where the module's BLAS was loaded (this binary links
// it as the module does) and takes effect at once.
TEST(HostKit, BlasThreadsAreSetThroughTheLoadedLibrary) {
    if (openblas_get_num_threads == nullptr) GTEST_SKIP() << "the BLAS loaded is not OpenBLAS";
    ASSERT_EQ(ZtHostKit_SetBlasThreads(nullptr, 2), 1);
    EXPECT_EQ(openblas_get_num_threads(), 2);
    ASSERT_EQ(ZtHostKit_SetBlasThreads(nullptr, 1), 1);
    EXPECT_EQ(openblas_get_num_threads(), 1);
}

}  // namespace
