// The host itself: its toolkit and session, module loading, host options,
// the clock and the fault settings that tests inject.
#include <cstring>

#include "host/internal.h"
#include "host/stream.h"

namespace zthost {
namespace detail {

// Counts every allocation attempt, including ones that then fail, so allocationCount differences
// include faulted calls. The count is atomic and taken before the lock. The fault check then runs
// under the host mutex, so allocations from several threads are numbered in one sequence against
// failAllocationAt and failAllAllocationsAfter.
bool HostState::failAllocation() {
    allocations.fetch_add(1);
    std::lock_guard<std::mutex> guard(mutex);
    return allocationFault.hit(faults.failAllocationAt, faults.failAllAllocationsAfter);
}

// Shared by the create operations: the counter for each kind of object is consulted under the host
// mutex, so concurrent creates on different threads share one count toward the Nth-call setting.
bool HostState::failCreate(FaultCounter &counter, int64_t setting) {
    std::lock_guard<std::mutex> guard(mutex);
    return counter.hit(setting);
}

// Every toolkit entry point calls this first, so a change to noDefaultTask made between calls
// shows in the table on the next call. It writes only when the value differs.
void HostState::syncDefaultTask() {
    ZtTask *want = faults.noDefaultTask ? nullptr : defaultTask;
    if (toolkit.ops.DefaultTask != want) toolkit.ops.DefaultTask = want;
}

// Host::toolkit hands out the address of the ops table inside the host's ToolkitObject, and this
// cast reads that address back as the object to reach its host. A null toolkit gives a null host.
HostState *hostOf(ZtToolkit *toolkit) {
    return toolkit != nullptr ? reinterpret_cast<ToolkitObject *>(toolkit)->host : nullptr;
}

namespace {

constexpr char16_t kCoreCountKey[] = u"host.cpucorecount";
// Counts the characters of the key without the terminating NUL, so the comparison below matches
// the exact key only, not a prefix or a longer name.
constexpr int64_t kCoreCountKeyLength = 17;

// A null name or a length of zero or less gives an empty string. In LoadModule such a name can
// only match an empty entry in missingModules or a loader registered under the empty name;
// otherwise it answers null.
std::u16string nameOf(const char16_t *name, int64_t length) {
    if (name == nullptr || length <= 0) return std::u16string();
    return std::u16string(name, static_cast<size_t>(length));
}

ZtEvent *tkCreateEvent(ZtToolkit *toolkit, const void *, uint32_t, const char *) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    // The failing call is counted too. With failEventCreateAt set to 2, the first create succeeds
    // and the second answers null.
    if (h->failCreate(h->eventFault, h->faults.failEventCreateAt)) return nullptr;
    return createEvent(h);
}

ZtLock *tkCreateLock(ZtToolkit *toolkit, const void *, uint32_t, const char *) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    if (h->failCreate(h->lockFault, h->faults.failLockCreateAt)) return nullptr;
    return createLock(h);
}

// File streams of the module ztwriter (host/stream.cpp).
ZtStream *tkOpenStream(ZtToolkit *toolkit, const void *descriptor, uint32_t flags,
                       const char *name) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    // No fault counter applies here; stream faults are set separately through setStreamFaults.
    return openStream(h, descriptor, flags, name);
}

ZtLog *tkCreateLog(ZtToolkit *toolkit, const ZtLogAttributes *, uint32_t, const char *) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    if (h->failCreate(h->logFault, h->faults.failLogCreateAt)) return nullptr;
    return createToolkitLog(h);
}

ZtPool *tkCreatePool(ZtToolkit *toolkit, const ZtPoolAttributes *, ZtSession *, const char *name) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    // Only toolkit-made pools pass this check; Host::createPool calls detail::createPool directly
    // and is never refused by failPoolCreateAt.
    if (h->failCreate(h->poolFault, h->faults.failPoolCreateAt)) return nullptr;
    return createPool(h, name);
}

// The order is missingModules, then registered loaders, then the built-in names. Listing a name as
// missing therefore hides even a registered loader, and registering "zttick" replaces the built-in
// timer.
void *tkLoadModule(ZtToolkit *toolkit, const char16_t *name, int64_t length, ZtSession *session) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    const std::u16string wanted = nameOf(name, length);
    ModuleLoader loader;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        for (const std::u16string &missing : h->faults.missingModules)
            if (missing == wanted) return nullptr;
        auto it = h->modules.find(wanted);
        if (it != h->modules.end()) loader = it->second;
    }
    // The loader is copied out under the lock and called after it is released. A loader may call
    // back into the host, for example CreatePool or registerModule, without blocking on the
    // non-recursive mutex.
    if (loader) return loader(session);
    if (wanted == u"zttick") return loadTimer(h);
    if (wanted == u"ztmipsv") return loadMilpModule(h);
    if (wanted == u"ztpavo") return loadTeamModule(h);
    return nullptr;
}

ZtThread *tkCreateThread(ZtToolkit *toolkit, const ZtThreadStart *start, ZtLog *log, const char *) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    if (h->failCreate(h->threadFault, h->faults.failThreadCreateAt)) return nullptr;
    return createThread(h, start, log);
}

ZtTask *tkCurrentTask(ZtToolkit *toolkit) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    // With noCurrentTask set, this answers null whatever task is running.
    return h->faults.noCurrentTask ? nullptr : currentTask();
}

bool isCoreCountKey(const char16_t *key, int64_t length) {
    return key != nullptr && length == kCoreCountKeyLength &&
           std::memcmp(key, kCoreCountKey, sizeof(char16_t) * kCoreCountKeyLength) == 0;
}

int32_t tkHasOption(ZtToolkit *toolkit, const char16_t *key, int64_t length) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    // The option exists only while the configured core count is zero or more; the default of -1
    // reads as absent.
    return isCoreCountKey(key, length) && h->config.cpuCoreCount >= 0 ? 1 : 0;
}

// Answers the core count as a 64-bit integer. When size is given, it must hold at least 8 bytes;
// on success *size is set to 8. A null size leaves the buffer check to the caller. For example, a
// count of 4 with *size 8 writes 4 and keeps *size at 8, while *size 4 answers kInvalid and writes
// nothing.
uint32_t tkGetOption(ZtToolkit *toolkit, const char16_t *key, int64_t length, int32_t type,
                     void *value, uint64_t *size) {
    HostState *h = hostOf(toolkit);
    h->syncDefaultTask();
    if (!isCoreCountKey(key, length) || h->config.cpuCoreCount < 0) return kInvalid;
    if (type != ZT_OPTION_TYPE_INTEGER || value == nullptr) return kInvalid;
    if (size != nullptr && *size < sizeof(int64_t)) return kInvalid;
    const int64_t v = h->config.cpuCoreCount;
    std::memcpy(value, &v, sizeof v);
    if (size != nullptr) *size = sizeof v;
    return kOk;
}

uint32_t tkReadClock(uint32_t size, void *result, uint32_t, ZtToolkit *toolkit) {
    HostState *h = hostOf(toolkit);
    // The host is checked before syncDefaultTask is called, so a null toolkit answers kInvalid
    // here instead of being dereferenced.
    if (h == nullptr || result == nullptr || size < ZT_CLOCK_REQUEST_SIZE) return kInvalid;
    h->syncDefaultTask();
    const double seconds = readWallClock(h);
    // The whole request area is zeroed, and the seconds go into its first 8 bytes as a double.
    std::memset(result, 0, ZT_CLOCK_REQUEST_SIZE);
    std::memcpy(result, &seconds, sizeof seconds);
    return kOk;
}

uint32_t tkFormatText(ZtToolkit *toolkit, const ZtFormatOwner *, const char16_t *format,
                      int64_t length, char16_t *destination, int64_t capacity, int64_t *written,
                      uint32_t, va_list args) {
    // The toolkit must not be null: the host is used without a check.
    hostOf(toolkit)->syncDefaultTask();
    return formatText(format, length, destination, capacity, written, args);
}

// Statuses are appended in call order for sessionReports. The variable arguments are ignored.
uint32_t sessionReportStatus(ZtSession *session, int32_t severity, int32_t status, va_list) {
    HostState *h = reinterpret_cast<SessionObject *>(session)->host;
    std::lock_guard<std::mutex> guard(h->mutex);
    h->reports.push_back(Host::SessionReport{severity, status});
    return kOk;
}

}  // namespace
}  // namespace detail

// The state lives on the heap behind impl_, so the back-pointers stored in the toolkit and session
// objects stay valid for the Host's whole life. Host cannot be copied.
struct Host::Impl {
    detail::HostState state;
};

Host::Host(Config config) : impl_(std::make_unique<Impl>()) {
    detail::HostState &s = impl_->state;
    s.config = config;
    s.defaultTask = detail::createTask();
    s.toolkit.host = &s;
    // The function pointers must follow the field order of ZtToolkit. The default task created
    // above goes in last, as the initial DefaultTask.
    s.toolkit.ops = ZtToolkit{detail::tkCreateEvent,  detail::tkCreateLock,  detail::tkOpenStream,
                              detail::tkCreateLog,    detail::tkCreatePool,  detail::tkLoadModule,
                              detail::tkCreateThread, detail::tkCurrentTask, detail::tkHasOption,
                              detail::tkGetOption,    detail::tkReadClock,   detail::tkFormatText,
                              s.defaultTask};
    s.session.host = &s;
    s.session.ops = ZtSession{detail::sessionReportStatus};
}

Host::~Host() {
    // Streams are forgotten and pools freed before the default task is destroyed; pools still
    // alive are freed with the host.
    detail::forgetStreams(&impl_->state);
    detail::destroyAllPools(&impl_->state);
    detail::destroyTask(impl_->state.defaultTask);
}

ZtToolkit *Host::toolkit() {
    // Syncs before handing out the table, so a caller that set noDefaultTask already sees null.
    impl_->state.syncDefaultTask();
    return &impl_->state.toolkit.ops;
}

ZtSession *Host::session() { return &impl_->state.session.ops; }

Faults &Host::faults() {
    detail::HostState &s = impl_->state;
    std::lock_guard<std::mutex> guard(s.mutex);
    // Every call restarts all nine counters, even a call made only to read the settings. Faults
    // must therefore be set through this reference before the calls they should count. Edits made
    // through the reference happen after the lock is released.
    for (detail::FaultCounter *c :
         {&s.allocationFault, &s.poolFault, &s.eventFault, &s.lockFault, &s.logFault,
          &s.threadFault, &s.milpCreateFault, &s.milpLoadFault, &s.milpSolveFault})
        c->restart();
    return s.faults;
}

const Config &Host::config() const { return impl_->state.config; }

std::vector<Host::SessionReport> Host::sessionReports() const {
    std::lock_guard<std::mutex> guard(impl_->state.mutex);
    // Answers a copy taken under the lock, so later reports do not change it.
    return impl_->state.reports;
}

std::unique_ptr<Journal> Host::createJournal() { return detail::makeJournal(); }

std::unique_ptr<Log> Host::createLog() { return detail::makeLog(&impl_->state); }

int64_t Host::livePools() const {
    std::lock_guard<std::mutex> guard(impl_->state.mutex);
    return static_cast<int64_t>(impl_->state.pools.size());
}

// Both counters are atomics and are read without the mutex.
int64_t Host::allocationCount() const { return impl_->state.allocations.load(); }

int64_t Host::liveHandles() const { return impl_->state.liveHandles.load(); }

void Host::registerModule(std::u16string name, std::function<void *(ZtSession *)> load) {
    std::lock_guard<std::mutex> guard(impl_->state.mutex);
    // A later registration under the same name replaces the earlier loader; the next LoadModule
    // uses it.
    impl_->state.modules[std::move(name)] = std::move(load);
}

ZtPool *Host::createPool(const char *name) { return detail::createPool(&impl_->state, name); }

}  // namespace zthost
