// Host journals and logs.  Both record every message in a store: catalogue
// messages with their typed arguments (read by the id's catalogue signature)
// and the rendered text, formatted texts through the host's formatter.  A
// journal's HostLog is a log view of the same store.  Merge appends the
// entries written to another log since the destination last merged it.
#include <algorithm>
#include <cstdio>

#include "host/internal.h"
#include "zt_status.h"

namespace zthost {

// Reads one argument per signature letter, in order. Extraction stops at the first unknown letter,
// because the sizes of any later arguments cannot be known.
std::vector<Arg> readArguments(const char *signature, va_list args) {
    std::vector<Arg> out;
    for (const char *sig = signature; sig != nullptr && *sig != 0; ++sig) {
        Arg a;
        a.kind = *sig;
        switch (*sig) {
        // An 'i' argument is read as a 32-bit int and an 'l' argument as a 64-bit one; both are
        // stored in the same 64-bit field.
        case 'i': a.integer = va_arg(args, int32_t); break;
        case 'l': a.integer = va_arg(args, int64_t); break;
        case 'd': a.real = va_arg(args, double); break;
        // 't' takes two arguments, a length followed by a pointer. A null pointer or a length of 0
        // or below leaves the text empty.
        case 't': {
            int64_t length = va_arg(args, int64_t);
            const char16_t *chars = va_arg(args, const char16_t *);
            if (chars != nullptr && length > 0) a.text.assign(chars, static_cast<size_t>(length));
            break;
        }
        // 'z' takes one pointer to a NUL-terminated text; a null pointer leaves the text empty.
        case 'z':
            if (const char16_t *line = va_arg(args, const char16_t *)) a.text = line;
            break;
        default:  // a letter the host does not know: read no further
            return out;
        }
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace zthost

namespace zthost::detail {

// The shared record behind one journal or log. written(), which counts cleared, dropped and held
// entries, only grows, and mergeInto relies on that to work out what is new in a source.
struct Store {
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    uint64_t cleared = 0;  // entries dropped by clearing, over the store's life
    // The count is keyed by the source store's serial, so each source is tracked on its own.
    std::unordered_map<uint64_t, uint64_t>
        merged;  // source serial -> its written count when merged
    // Taken from a process-wide counter in newStore, so each store gets a different serial.
    uint64_t serial;
    // A printing journal (the host kit's) writes each entry at echoFrom or
    // above to echo as it comes, and keeps entries only when keep is set.
    FILE *echo = nullptr;
    int32_t echoFrom = 0;
    bool echoIterations = false;  // severities 100 and 101, the iteration log
    bool keep = true;
    uint64_t dropped = 0;  // entries never kept (not kept, or printed only)
    // Entries ever written, those cleared away included.
    uint64_t written() const { return cleared + dropped + entries.size(); }
};

namespace {

std::atomic<uint64_t> nextSerial{1};

// The atomic fetch_add keeps serials distinct even when stores are created on several threads.
Store *newStore() {
    auto *s = new Store;
    s->serial = nextSerial.fetch_add(1);
    return s;
}

// With the store's lock held.
void echoEntry(const Store *store, const Entry &entry) {
    // Entries below echoFrom are never printed; entries from ZT_SEV_ITER_HEADER up are printed
    // only when echoIterations is set.
    if (store->echo == nullptr || entry.severity < store->echoFrom) return;
    if (entry.severity >= ZT_SEV_ITER_HEADER && !store->echoIterations) return;
    std::fprintf(store->echo, "[%d] %s\n", entry.severity, toUtf8(entry.text).c_str());
    std::fflush(store->echo);
}

// Echoing and storing happen under one lock, so the printed order matches the stored order.
void appendEntry(Store *store, Entry entry) {
    std::lock_guard<std::mutex> guard(store->mutex);
    echoEntry(store, entry);
    if (store->keep) store->entries.push_back(std::move(entry));
    else ++store->dropped;
}

uint32_t recordCatalogue(Store *store, int32_t severity, uint32_t id, va_list args) {
    Entry e;
    e.severity = severity;
    e.id = id;
    // An id with no catalogue signature reads no arguments; the rendered text then uses the text
    // of that id or, for an unknown id, the "message 0x..." form.
    if (const char *sig = catalogueSignature(id)) e.args = readArguments(sig, args);
    e.text = renderCatalogue(id, e.args);
    appendEntry(store, std::move(e));
    return kOk;
}

uint32_t recordText(Store *store, int32_t severity, const char16_t *format, int64_t length,
                    va_list args) {
    // A null format is refused unless the length is 0; formatToString turns that case into an
    // empty text.
    if (format == nullptr && length != 0) return kInvalid;
    Entry e;
    e.severity = severity;
    e.id = 0;
    e.text = formatToString(format, length, args);
    appendEntry(store, std::move(e));
    return kOk;
}

// A LogObject begins with its ZtLog operations, so the interface pointer is also the object's
// address. The magic check refuses objects of any other kind and logs already released.
LogObject *logOf(ZtLog *log) {
    auto *l = reinterpret_cast<LogObject *>(log);
    return l != nullptr && l->magic == kLogMagic ? l : nullptr;
}

JournalObject *journalOf(ZtJournal *journal) {
    auto *j = reinterpret_cast<JournalObject *>(journal);
    return j != nullptr && j->magic == kJournalMagic ? j : nullptr;
}

// Copies the source's entries written since this destination last merged that source. Each copied
// entry is echoed and kept, or counted as dropped, following the destination's own settings.
uint32_t mergeInto(Store *destination, ZtLog *source) {
    LogObject *src = logOf(source);
    if (src == nullptr) return kInvalid;
    if (src->store == destination) return kOk;  // a log merged into itself has nothing new
    // scoped_lock takes both mutexes together, so two merges running in opposite directions at
    // once cannot deadlock.
    std::scoped_lock guard(destination->mutex, src->store->mutex);
    // The first merge of a source creates the count at 0, so every entry the source holds is new.
    uint64_t &taken = destination->merged[src->store->serial];
    const std::vector<Entry> &from = src->store->entries;
    // Written since the last merge; a clear in between may have dropped some.
    const uint64_t fresh = std::min<uint64_t>(src->store->written() - taken, from.size());
    for (auto it = from.end() - static_cast<ptrdiff_t>(fresh); it != from.end(); ++it) {
        echoEntry(destination, *it);
        if (destination->keep) destination->entries.push_back(*it);
        else ++destination->dropped;
    }
    // The count records the whole written total, so entries that were cleared are not counted
    // again as new next time.
    taken = src->store->written();
    return kOk;
}

// One line per held entry in the form "[severity] text"; entries that were cleared or never kept
// do not appear.
std::u16string transcriptOf(const Store *store) {
    std::lock_guard<std::mutex> guard(store->mutex);
    std::u16string out;
    for (const Entry &e : store->entries) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "[%d] ", e.severity);
        for (const char *p = buffer; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
        out += e.text;
        out.push_back(u'\n');
    }
    return out;
}

std::vector<Entry> entriesOf(const Store *store) {
    std::lock_guard<std::mutex> guard(store->mutex);
    return store->entries;
}

// The held entries move into cleared, so written() keeps its value and later merges skip nothing
// that is still held.
void clearStore(Store *store) {
    std::lock_guard<std::mutex> guard(store->mutex);
    store->cleared += store->entries.size();
    store->entries.clear();
}

// ---- ZtLog operations
uint32_t logRelease(ZtLog *log) {
    LogObject *l = logOf(log);
    if (l == nullptr) return kInvalid;
    // Only a toolkit-owned log is freed here. Host-owned logs and journal views return success and
    // stay alive, since their owners delete them.
    if (l->ownership == kOwnedByToolkit) {
        l->magic = 0;
        l->host->liveHandles.fetch_sub(1);
        delete l->store;
        delete l;
    }
    return kOk;
}

uint32_t logReportTextV(ZtLog *log, int64_t severity, const char16_t *format, int64_t length,
                        va_list args) {
    LogObject *l = logOf(log);
    if (l == nullptr) return kInvalid;
    return recordText(l->store, static_cast<int32_t>(severity), format, length, args);
}

uint32_t logReportV(ZtLog *log, int64_t severity, int64_t id, va_list args) {
    LogObject *l = logOf(log);
    if (l == nullptr) return kInvalid;
    return recordCatalogue(l->store, static_cast<int32_t>(severity), static_cast<uint32_t>(id),
                           args);
}

// The third argument is ignored.
uint32_t logMerge(ZtLog *log, ZtLog *source, int32_t) {
    LogObject *l = logOf(log);
    if (l == nullptr) return kInvalid;
    return mergeInto(l->store, source);
}

// Sets the operation table and the magic word that logOf checks.
void initLog(LogObject *l, Store *store, uint32_t ownership, HostState *host) {
    l->ops = ZtLog{logRelease, logReportTextV, logReportV, logMerge};
    l->magic = kLogMagic;
    l->store = store;
    l->ownership = ownership;
    l->host = host;
}

// ---- ZtJournal operations
uint32_t journalReport(ZtJournal *journal, int32_t severity, int32_t id, ...) {
    JournalObject *j = journalOf(journal);
    if (j == nullptr) return kInvalid;
    va_list args;
    va_start(args, id);
    uint32_t status = recordCatalogue(j->store, severity, static_cast<uint32_t>(id), args);
    va_end(args);
    return status;
}

uint32_t journalReportText(ZtJournal *journal, int32_t severity, const char16_t *format,
                           int64_t length, ...) {
    JournalObject *j = journalOf(journal);
    if (j == nullptr) return kInvalid;
    va_list args;
    va_start(args, length);
    uint32_t status = recordText(j->store, severity, format, length, args);
    va_end(args);
    return status;
}

uint32_t journalMerge(ZtJournal *journal, ZtLog *source) {
    JournalObject *j = journalOf(journal);
    if (j == nullptr) return kInvalid;
    return mergeInto(j->store, source);
}

ZtLog *journalHostLog(ZtJournal *journal) {
    JournalObject *j = journalOf(journal);
    return j != nullptr ? &j->view.ops : nullptr;
}

// The test or demo that made the journal owns it; Destroy leaves it usable.
uint32_t journalDestroy(ZtJournal *journal) {
    return journalOf(journal) != nullptr ? kOk : kInvalid;
}

class JournalImpl final : public Journal {
public:
    // The journal and its HostLog view share one store. The view is marked kJournalView, so
    // logRelease leaves it alone, and it has no host because no handle count is kept for it.
    JournalImpl(FILE *echo, int32_t echoFrom, bool iterations, bool keep) : store_(newStore()) {
        store_->echo = echo;
        store_->echoFrom = echoFrom;
        store_->echoIterations = iterations;
        store_->keep = keep;
        object_.ops = ZtJournal{journalReport, journalReportText, journalMerge, journalHostLog,
                                journalDestroy};
        object_.magic = kJournalMagic;
        object_.store = store_;
        initLog(&object_.view, store_, kJournalView, nullptr);
    }
    // Both magic words are cleared before the store goes, so any operation still called on these
    // pointers is refused instead of reaching the deleted store.
    ~JournalImpl() override {
        object_.magic = 0;
        object_.view.magic = 0;
        delete store_;
    }
    ZtJournal *journal() override { return &object_.ops; }
    std::vector<Entry> entries() const override { return entriesOf(store_); }
    void clear() override { clearStore(store_); }
    std::u16string transcript() const override { return transcriptOf(store_); }

private:
    Store *store_;
    JournalObject object_{};
};

class LogImpl final : public Log {
public:
    explicit LogImpl(HostState *host) : store_(newStore()) {
        initLog(&object_, store_, kOwnedByHost, host);
    }
    ~LogImpl() override {
        object_.magic = 0;
        delete store_;
    }
    ZtLog *log() override { return &object_.ops; }
    std::vector<Entry> entries() const override { return entriesOf(store_); }
    void clear() override { clearStore(store_); }
    std::u16string transcript() const override { return transcriptOf(store_); }

private:
    Store *store_;
    LogObject object_{};
};

}  // namespace

// Each toolkit log raises liveHandles by one; logRelease lowers it again when it frees the log.
ZtLog *createToolkitLog(HostState *host) {
    auto *l = new LogObject{};
    initLog(l, newStore(), kOwnedByToolkit, host);
    host->liveHandles.fetch_add(1);
    return &l->ops;
}

std::unique_ptr<Journal> makeJournal(FILE *echo, int32_t fromSeverity, bool iterations, bool keep) {
    return std::make_unique<JournalImpl>(echo, fromSeverity, iterations, keep);
}
std::unique_ptr<Log> makeLog(HostState *host) { return std::make_unique<LogImpl>(host); }

}  // namespace zthost::detail
