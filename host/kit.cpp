// The host kit: the stand-in's services behind a C interface of their own,
// configured for a real host (memory not poisoned, the real clock, streams
// written to their files, printing journals).
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "host/internal.h"
#include "host/ztarbo_host.h"

// Owns the host built from the kit's configuration and every journal made through it; the unique
// pointers in journals keep each journal alive until ZtHostKit_Destroy.
struct ZtHostKit {
    explicit ZtHostKit(zthost::Config config) : host(config) {}
    zthost::Host host;
    std::vector<std::unique_ptr<zthost::Journal>> journals;
};

namespace {

// Journals of every kit by their ZtJournal, for the entry readers.
std::mutex gJournalsMutex;
// Maps each C-facing ZtJournal handle to the zthost::Journal that serves it;
// ZtHostKit_CreateJournal adds entries, ZtHostKit_Destroy removes them, and every access holds
// gJournalsMutex.
std::map<const ZtJournal *, zthost::Journal *> gJournals;

// Returns null for a handle that was never registered or whose kit has been destroyed, which the
// entry readers turn into a count of zero or a result of -1.
zthost::Journal *journalOf(ZtJournal *journal) {
    std::lock_guard<std::mutex> guard(gJournalsMutex);
    auto it = gJournals.find(journal);
    return it != gJournals.end() ? it->second : nullptr;
}

// Prints the status as eight hex digits with its severity, ignores the variadic arguments and
// always answers 0.
uint32_t reportStatus(ZtSession *, int32_t severity, int32_t status, va_list) {
    std::fprintf(stderr, "ztarbo reports status 0x%08x at severity %d\n",
                 static_cast<unsigned>(status), severity);
    return 0;
}

// A single session shared by every kit; ZtHostKit_Session hands out its address.
ZtSession gSession = {reportStatus};

}  // namespace

extern "C" {

ZtHostKit *ZtHostKit_Create(void) {
    zthost::Config config;
    config.poisonUnzeroed = false;
    config.fileStreams = true;
    // hardware_concurrency may report 0 when the count cannot be determined, and that value is
    // passed on unchanged.
    config.cpuCoreCount = static_cast<int64_t>(std::thread::hardware_concurrency());
    try {
        return new ZtHostKit(config);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// A null kit is ignored; the kit's journals are unregistered under the lock before the kit is
// freed, so journalOf cannot return a journal that is being deleted.
void ZtHostKit_Destroy(ZtHostKit *kit) {
    if (kit == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(gJournalsMutex);
        for (const auto &journal : kit->journals) gJournals.erase(journal->journal());
    }
    delete kit;
}

ZtToolkit *ZtHostKit_Toolkit(ZtHostKit *kit) {
    return kit != nullptr ? kit->host.toolkit() : nullptr;
}

ZtSession *ZtHostKit_Session(ZtHostKit *kit) { return kit != nullptr ? &gSession : nullptr; }

// A null name falls back to "host"; allocation failure yields null.
ZtPool *ZtHostKit_CreatePool(ZtHostKit *kit, const char *name) {
    if (kit == nullptr) return nullptr;
    try {
        return kit->host.createPool(name != nullptr ? name : "host");
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

ZtJournal *ZtHostKit_CreateJournal(ZtHostKit *kit, FILE *out, int32_t fromSeverity,
                                   uint32_t flags) {
    if (kit == nullptr) return nullptr;
    try {
        // The two flag bits become the iterations and keep switches of the journal; other bits are
        // ignored.
        auto made = zthost::detail::makeJournal(out, fromSeverity,
                                                (flags & ZT_HOSTKIT_JOURNAL_ITERATIONS) != 0,
                                                (flags & ZT_HOSTKIT_JOURNAL_KEEP) != 0);
        zthost::Journal *journal = made.get();
        // The kit takes ownership first and the handle is registered second, both under the lock;
        // the raw pointer stays valid after the unique pointer is moved.
        std::lock_guard<std::mutex> guard(gJournalsMutex);
        kit->journals.push_back(std::move(made));
        gJournals[journal->journal()] = journal;
        return journal->journal();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int64_t ZtHostKit_JournalCount(ZtJournal *journal) {
    zthost::Journal *j = journalOf(journal);
    return j != nullptr ? static_cast<int64_t>(j->entries().size()) : 0;
}

// Returns -1 for an unknown journal or an index outside the entries, otherwise the entry's
// severity; id is written even when text is null, and entries are read from a local copy.
int32_t ZtHostKit_JournalEntry(ZtJournal *journal, int64_t index, uint32_t *id, char *text,
                               uint64_t capacity) {
    zthost::Journal *j = journalOf(journal);
    if (j == nullptr || index < 0) return -1;
    const std::vector<zthost::Entry> entries = j->entries();
    if (index >= static_cast<int64_t>(entries.size())) return -1;
    const zthost::Entry &entry = entries[static_cast<size_t>(index)];
    if (id != nullptr) *id = entry.id;
    if (text != nullptr && capacity > 0) {
        const std::string utf8 = zthost::toUtf8(entry.text);
        // Room is left for the terminator: for "ab€" (five bytes) and capacity 4, n starts at 3,
        // steps back over the continuation byte to 2, and "ab" is written; capacity 1 writes an
        // empty string.
        size_t n = std::min<size_t>(utf8.size(), static_cast<size_t>(capacity - 1));
        // A cut text ends before a character that does not fit whole.
        if (n < utf8.size())
            while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0u) == 0x80u) --n;
        std::memcpy(text, utf8.data(), n);
        text[n] = 0;
    }
    return entry.severity;
}

void ZtHostKit_JournalClear(ZtJournal *journal) {
    if (zthost::Journal *j = journalOf(journal)) j->clear();
}

int32_t ZtHostKit_SetBlasThreads(void *library, int32_t threads) {
    // A null library searches the default symbol scope; returns 1 after calling
    // openblas_set_num_threads, or 0 when that symbol is not found.
    void *found = dlsym(library != nullptr ? library : RTLD_DEFAULT, "openblas_set_num_threads");
    if (found == nullptr) return 0;
    reinterpret_cast<void (*)(int)>(found)(threads);
    return 1;
}

}  // extern "C"
