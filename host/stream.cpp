// The file service ztwriter: streams opened by descriptor through the
// toolkit keep their records in memory, in the order written, where tests
// read them; a host configured with fileStreams writes them to the named
// file instead, one line each.  Two faults can be set: refuse every open, or
// fail the k-th write.
#include "host/stream.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace zthost {

namespace detail {
namespace {

// objectOf accepts only pointers whose magic holds this value. streamRelease clears it before
// deleting the object.
constexpr uint64_t kStreamMagic = 0x5a54535452454d21ull;  // "ZTSTREM!"

// The records the module hands to OpenStream (8-byte pointers).
struct FileBlock {
    // The layout is pinned by the static_asserts below; pad0 and pad1 only keep second and the
    // struct size aligned.
    const char16_t *name;
    uint64_t nameLength;
    uint32_t first;
    uint32_t pad0;
    uint64_t second;
    uint32_t third;
    uint32_t pad1;
};
struct Descriptor {
    const char16_t *moduleName;
    uint64_t moduleNameLength;
    const FileBlock *file;
    uint64_t reserved0;
    uint64_t reserved1;
};
// These checks fix the layout the module passes in: FileBlock is 40 bytes with second at byte 24,
// and Descriptor is 40 bytes with its file pointer at byte 16.
static_assert(sizeof(FileBlock) == 40 && offsetof(FileBlock, second) == 24);
static_assert(sizeof(Descriptor) == 40 && offsetof(Descriptor, file) == 16);

// The records of one host. files is only appended to, so a StreamObject's index stays valid until
// forgetStreams erases the whole book.
struct Book {
    std::vector<StreamFile> files;
    StreamFaults faults;
    int64_t writes = 0;  // writes since the faults were set
};

// A single lock guards the map and every Book in it, for all hosts.
std::mutex gMutex;
std::map<const HostState *, Book> gBooks;

// ops is the first member, so the ZtStream pointer handed out can be cast back to the object.
struct StreamObject {
    ZtStream ops;
    uint64_t magic;
    HostState *host;
    size_t index;          // into the host's files
    FILE *file = nullptr;  // with fileStreams: the open file
};
static_assert(std::is_standard_layout_v<StreamObject>);

StreamObject *objectOf(ZtStream *stream) {
    auto *s = reinterpret_cast<StreamObject *>(stream);
    return s != nullptr && s->magic == kStreamMagic ? s : nullptr;
}

// Rejects a negative count, or null text with a positive count, and rejects a closed stream before
// counting. Every write that is counted, including the failing one, advances book.writes. With
// failWriteAt 2, the first write succeeds, the second returns kInvalid and stores nothing, and the
// third succeeds.
uint32_t streamWrite(ZtStream *stream, const char16_t *text, int64_t characters, int32_t flag) {
    StreamObject *s = objectOf(stream);
    if (s == nullptr || characters < 0 || (characters > 0 && text == nullptr)) return kInvalid;
    std::lock_guard<std::mutex> guard(gMutex);
    Book &book = gBooks[s->host];
    StreamFile &file = book.files[s->index];
    if (file.closed) return kInvalid;
    ++book.writes;
    if (book.faults.failWriteAt > 0 && book.writes == book.faults.failWriteAt) return kInvalid;
    // A stream opened with fileStreams writes a UTF-8 line to its file and keeps nothing in
    // records or writeFlags.
    if (s->file != nullptr) {
        const std::string line = toUtf8(std::u16string(text, static_cast<size_t>(characters)));
        if (std::fprintf(s->file, "%s\n", line.c_str()) < 0) return kInvalid;
        return kOk;
    }
    // records and writeFlags grow together, so entry k of each belongs to the same write.
    file.records.emplace_back(text, static_cast<size_t>(characters));
    file.writeFlags.push_back(flag);
    return kOk;
}

// The record is marked closed even when fclose fails. The file pointer is cleared in both cases,
// so a later Release does not close it again.
uint32_t streamClose(ZtStream *stream) {
    StreamObject *s = objectOf(stream);
    if (s == nullptr) return kInvalid;
    std::lock_guard<std::mutex> guard(gMutex);
    gBooks[s->host].files[s->index].closed = true;
    if (s->file != nullptr && std::fclose(s->file) != 0) {
        s->file = nullptr;
        return kInvalid;
    }
    s->file = nullptr;
    return kOk;
}

// The record stays in the book, marked released, so tests can still read it. A stream released
// without Close has its file closed here.
uint32_t streamRelease(ZtStream *stream) {
    StreamObject *s = objectOf(stream);
    if (s == nullptr) return kInvalid;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        gBooks[s->host].files[s->index].released = true;
    }
    if (s->file != nullptr) std::fclose(s->file);
    s->magic = 0;
    s->host->liveHandles.fetch_sub(1);
    delete s;
    return kOk;
}

// A null pointer, or a length above 1 << 20 (1,048,576), yields an empty string. An oversized name
// therefore fails the module check, and with fileStreams it refuses the open.
std::u16string textOf(const char16_t *chars, uint64_t length) {
    if (chars == nullptr || length > (1u << 20)) return std::u16string();
    return std::u16string(chars, static_cast<size_t>(length));
}

}  // namespace

// The descriptor is copied with memcpy, so the caller's bytes need not be aligned.
ZtStream *openStream(HostState *host, const void *descriptor, uint32_t flags, const char *name) {
    if (host == nullptr || descriptor == nullptr) return nullptr;
    Descriptor d;
    std::memcpy(&d, descriptor, sizeof d);
    if (textOf(d.moduleName, d.moduleNameLength) != u"ztwriter" || d.file == nullptr)
        return nullptr;
    StreamFile file;
    file.objectName = name != nullptr ? name : "";
    file.module = u"ztwriter";
    file.fileName = textOf(d.file->name, d.file->nameLength);
    file.number1 = d.file->first;
    file.number2 = d.file->second;
    file.number3 = d.file->third;
    file.flags = flags;
    FILE *out = nullptr;
    // The file is opened with "w" before the refuseOpen check, so a refused open still creates or
    // truncates it before closing it.
    if (host->config.fileStreams) {
        if (file.fileName.empty()) return nullptr;
        out = std::fopen(toUtf8(file.fileName).c_str(), "w");
        if (out == nullptr) return nullptr;
    }
    size_t index;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        Book &book = gBooks[host];
        if (book.faults.refuseOpen) {
            if (out != nullptr) std::fclose(out);
            return nullptr;
        }
        // The push and the index are taken under the same lock, so concurrent opens get distinct
        // indexes.
        book.files.push_back(std::move(file));
        index = book.files.size() - 1;
    }
    auto *s = new StreamObject{};
    s->ops = ZtStream{streamRelease, streamClose, streamWrite};
    s->magic = kStreamMagic;
    s->host = host;
    s->index = index;
    s->file = out;
    // A live handle is counted only on success; streamRelease removes it.
    host->liveHandles.fetch_add(1);
    return &s->ops;
}

// After this call, openedStreams returns an empty list for that host.
void forgetStreams(HostState *host) {
    std::lock_guard<std::mutex> guard(gMutex);
    gBooks.erase(host);
}

}  // namespace detail

// Returns a copy taken under the lock, or an empty list for a host that has no book.
std::vector<StreamFile> openedStreams(Host &host) {
    std::lock_guard<std::mutex> guard(detail::gMutex);
    auto it = detail::gBooks.find(detail::hostOf(host.toolkit()));
    return it != detail::gBooks.end() ? it->second.files : std::vector<StreamFile>{};
}

// Resets the write counter, so failWriteAt counts from this call. A book is created if the host
// has none yet.
void setStreamFaults(Host &host, StreamFaults faults) {
    std::lock_guard<std::mutex> guard(detail::gMutex);
    detail::Book &book = detail::gBooks[detail::hostOf(host.toolkit())];
    book.faults = faults;
    book.writes = 0;
}

}  // namespace zthost
