// The module's face to the host: the four exports, the factory's Extension
// with its own operations, and the extension settings of slots 0 to 2.
#include "frame/exports.h"

#include <array>
#include <atomic>
#include <cstdarg>

#include "frame/entries.h"
#include "frame/instance.h"

namespace zt {

namespace {

// The one process-wide value: the toolkit last handed to ztextent/ztextver.
std::atomic<ZtToolkit *> g_toolkit{nullptr};

// The release store pairs with the acquire load in storedToolkit. A thread that loads the pointer
// therefore also sees what was written before it was stored. Each call replaces the earlier value.
void storeToolkit(ZtToolkit *toolkit) { g_toolkit.store(toolkit, std::memory_order_release); }

// ---- the build-identification record

constexpr int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Seconds since 1970 of the compiler's __DATE__ ("Mmm dd yyyy") and
// __TIME__ ("hh:mm:ss"), read as UTC.
constexpr int64_t buildTimeStamp(const char *date, const char *time) {
    // Each month name is matched three characters at a time. A name that matches none leaves month
    // at 0.
    constexpr const char *months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (date[0] == months[3 * m] && date[1] == months[3 * m + 1] &&
            date[2] == months[3 * m + 2])
            month = m + 1;
    // __DATE__ pads a one-digit day with a space, so "Mar  1 2000" has a blank at date[4] and
    // gives day 1.
    const int day = (date[4] == ' ' ? 0 : 10 * digit(date[4])) + digit(date[5]);
    const int year =
        1000 * digit(date[7]) + 100 * digit(date[8]) + 10 * digit(date[9]) + digit(date[10]);
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int y = month <= 2 ? year - 1 : year;
    // Worked for "Mar  1 2000": y=2000, era=5, yoe=0, mp=0, doy=0 and doe=0, so days =
    // 5*146097-719468 = 11017. With 45296 seconds added, the stamp is 951914096, as the
    // static_assert below checks.
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Months are counted from March, so February and its leap day fall last in the year, and
    // January and February take the previous year through y. For example, mp=1 (April) gives
    // (153+2)/5 = 31 days before it.
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The subtracted constant is the era-based day number of 1970-01-01. Jan 1 1970 gives era=4
    // and doe=135080, which sum to exactly that number, so the epoch lands on day 0.
    const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    // Reads hh, mm and ss at the fixed offsets 0-1, 3-4 and 6-7. digit turns any non-digit
    // character into 0.
    const int64_t seconds = (10 * digit(time[0]) + digit(time[1])) * 3600 +
                            (10 * digit(time[3]) + digit(time[4])) * 60 + 10 * digit(time[6]) +
                            digit(time[7]);
    return days * 86400 + seconds;
}
// These asserts fix the conversion at compile time, so a change to the arithmetic that shifts any
// of the three stamps stops the build.
static_assert(buildTimeStamp("Jan  1 1970", "00:00:00") == 0);
static_assert(buildTimeStamp("Mar  1 2000", "12:34:56") == 951914096);
static_assert(buildTimeStamp("Dec 15 2025", "00:00:01") == 1765756801);

// Each label field is 65 characters plus a terminator. A key of 65 or more characters is cut to 65
// and loses its terminator inside the field.
constexpr std::size_t kLabelWidth = 65;

// A label field: the key (ending in '=') and spaces up to the full width.
constexpr std::array<char, kLabelWidth + 1> labelField(const char *key) {
    std::array<char, kLabelWidth + 1> field{};
    std::size_t i = 0;
    for (; key[i] != '\0' && i < kLabelWidth; ++i) field[i] = key[i];
    for (; i < kLabelWidth; ++i) field[i] = ' ';
    field[kLabelWidth] = '\0';
    return field;
}

// ZTARBO_VERSION_TEXT must expand to a string literal so it can join "ztarbo " by concatenation.
constexpr char kRelease[] = "ztarbo " ZTARBO_VERSION_TEXT;
constexpr char kBuildPath[] = ZTARBO_BUILD_PATH;
constexpr char kEmpty[] = "";
constexpr char kTickName[] = "zttick";
constexpr char kTickRevision[] = "r1";
constexpr char kMilpName[] = "ztmipsv";
constexpr char kMilpRevision[] = "r1";
constexpr char kSeparator1[] = "::";
constexpr char kSeparator2[] = "--";
constexpr auto kLabel1 = labelField("ZTARBO_BUILD_LABEL=");
constexpr auto kLabel2 = labelField("ZTARBO_PATCH_LABEL=");
constexpr char kPlatform[] = "linux-x86_64";
#ifdef ZTARBO_BUILD_TIME
// With ZTARBO_BUILD_TIME defined, both the date text and the stamp come from the build settings,
// and the static_assert below requires them to name the same second.
constexpr char kBuildDate[] = ZTARBO_BUILD_DATE;
constexpr int64_t kBuildTime = ZTARBO_BUILD_TIME;
#else
// Otherwise the text is "Mmm dd yyyy hh:mm:ss": 20 characters plus the terminator, with the time
// starting at offset 12, which is what the size check and the kBuildDate + 12 argument rely on.
constexpr char kBuildDate[] = __DATE__ " " __TIME__;
constexpr int64_t kBuildTime = buildTimeStamp(__DATE__, __TIME__);
#endif
// The date text and the time stamp name the same second.
static_assert(sizeof kBuildDate == 21 && buildTimeStamp(kBuildDate, kBuildDate + 12) == kBuildTime);

// The build record carries addresses of static strings as 64-bit words, so every pointer handed to
// the host stays valid while the module is loaded.
uint64_t word(const char *text) { return reinterpret_cast<uintptr_t>(text); }

// ---- the Extension's table

constexpr ExtensionSlots kSlots = {
    Extension_SetJournal,
    Extension_SetLineWidth,
    Extension_SetInterruptCheck,
    Instance_Create,
    Instance_Destroy,
    Instance_SetJournal,
    Instance_SetLineWidth,
    Instance_SetInterruptCheck,
    Instance_GetMemoryUsage,
    Instance_ResetOptions,
    Instance_GetIntOption,
    Instance_GetDoubleOption,
    Instance_SetIntOption,
    Instance_SetDoubleOption,
    Instance_SetCallbackData,
    Instance_SetCallbackFunction,
    Instance_GetSolverIntOption,
    Instance_GetSolverDoubleOption,
    Instance_SetSolverIntOption,
    Instance_SetSolverDoubleOption,
    Instance_Solve,
    Instance_SolveNetwork,
    Instance_SolveAssignmentMatrix,
    Instance_SolveEigenMatrix,
    Instance_GetIntResult,
    Instance_GetDoubleResult,
    Instance_GetLinkHandles,
    Instance_GetResultCount,
    Instance_GetIntArray,
    Instance_GetDoubleArray,
    Instance_GetResultHandle,
    Instance_Reserved,
    Instance_Reserved,
    Instance_Reserved,
    Instance_TracePath,
    Instance_SolveMcfFromLp,
    Instance_BuildMcfFromLp,
    Instance_BuildMcfFromLpNet,
    Instance_LoadMcfData,
    Instance_ResolveMcf,
    Instance_GetMcfBasis,
    Instance_Clone,
    Instance_SetTspBounds,
    Instance_GetTspBounds,
    Instance_AttachJournalLog,
};

// Reports the status to the session when there is one, then destroys the pool, freeing every block
// already taken from it. It returns null so the factory can return it directly.
Extension *failFactory(ZtSession *session, ZtPool *pool, uint32_t status) {
    if (session != nullptr)
        Session_ReportStatus(session, ZT_SEV_ERROR, static_cast<int32_t>(status));
    if (pool != nullptr) pool->Destroy(pool);
    return nullptr;
}

void putVersion(const uint64_t (&version)[3], uint64_t *a, uint64_t *b, uint64_t *c) {
    if (a != nullptr) *a = version[0];
    if (b != nullptr) *b = version[1];
    if (c != nullptr) *c = version[2];
}

}  // namespace

// Stays null until ztextent or ztextver is called, and while it is null, Instance_Create and
// Instance_Clone refuse with ZT_E_INVALID.
ZtToolkit *storedToolkit() noexcept { return g_toolkit.load(std::memory_order_acquire); }

// A null session or a missing ReportStatus callback returns ZT_OK without reporting. Otherwise the
// arguments after status are forwarded as a va_list, and the callback's answer is returned.
uint32_t Session_ReportStatus(ZtSession *session, int32_t severity, int32_t status, ...) noexcept {
    if (session == nullptr || session->ReportStatus == nullptr) return ZT_OK;
    va_list args;
    va_start(args, status);
    const uint32_t answer = session->ReportStatus(session, severity, status, args);
    va_end(args);
    return answer;
}

uint32_t Extension_InterfaceVersion(Extension *, uint64_t *a, uint64_t *b, uint64_t *c) noexcept {
    putVersion(kInterfaceVersion, a, b, c);
    return ZT_OK;
}

uint32_t Extension_ModuleVersion(Extension *, uint64_t *a, uint64_t *b, uint64_t *c) noexcept {
    putVersion(kModuleVersion, a, b, c);
    return ZT_OK;
}

// Releases the timing module, then the extension pool (and the Extension,
// its private block and Environment with it).  Instances are not touched.
uint32_t Extension_Destroy(Extension *ext) noexcept {
    if (ext == nullptr) return ZT_E_INVALID;
    Environment *env = environmentOf(ext);
    if (env != nullptr && env->timer != nullptr) {
        ZtTimer *timer = env->timer;
        // The pointer is cleared before the Release call, so the Environment never keeps a
        // released timer.
        env->timer = nullptr;
        timer->Release(timer);
    }
    ZtPool *pool = ext->pool;
    if (pool == nullptr) return ZT_OK;
    // This frees the Extension, its private block and its Environment, so ext must not be used
    // afterwards.
    return pool->Destroy(pool);
}

uint32_t Extension_SetJournal(Extension *ext, ZtJournal *journal) noexcept {
    return setJournalOf(ext, journal);
}

uint32_t Extension_SetLineWidth(Extension *ext, int32_t width) noexcept {
    return setLineWidthOf(ext, width);
}

uint32_t Extension_SetInterruptCheck(Extension *ext, void *argument,
                                     ZtInterruptCheck function) noexcept {
    return setInterruptCheckOf(ext, argument, function);
}

}  // namespace zt

using namespace zt;

extern "C" {

// Only stores the toolkit; a later call, from here or from ztextver, replaces it.
ZTARBO_EXPORT uint32_t ztextent(ZtToolkit *toolkit) {
    storeToolkit(toolkit);
    return ZT_OK;
}

// Answers the export version (5.1 from kExportVersionMajor and kExportVersionMinor) into whichever
// outputs are non-null, and stores the toolkit as ztextent does.
ZTARBO_EXPORT uint32_t ztextver(ZtToolkit *toolkit, uint64_t *major, uint64_t *minor) {
    if (major != nullptr) *major = kExportVersionMajor;
    if (minor != nullptr) *minor = kExportVersionMinor;
    storeToolkit(toolkit);
    return ZT_OK;
}

// The factory uses the toolkit passed to it, not the stored one.
ZTARBO_EXPORT Extension *ztarbo(ZtToolkit *toolkit, ZtSession *session) {
    // A null toolkit is reported to the session and allocates nothing.
    if (toolkit == nullptr) return failFactory(session, nullptr, ZT_E_INVALID);
    const ZtPoolAttributes attributes{1, 0, 0, 0};
    ZtPool *pool = toolkit->CreatePool(toolkit, &attributes, session, "ZTARBO_Extension_pool");
    if (pool == nullptr) return failFactory(session, nullptr, ZT_E_NOMEM);
    auto *ext =
        static_cast<Extension *>(pool->Allocate(pool, sizeof(Extension), ZT_POOL_ZERO_FILL));
    // Each failure from here on destroys the pool, which frees the pieces already allocated from
    // it.
    if (ext == nullptr) return failFactory(session, pool, ZT_E_NOMEM);
    auto *priv = static_cast<ModulePrivate *>(
        pool->Allocate(pool, sizeof(ModulePrivate), ZT_POOL_ZERO_FILL));
    if (priv == nullptr) return failFactory(session, pool, ZT_E_NOMEM);
    ext->priv = priv;
    auto *env =
        static_cast<Environment *>(pool->Allocate(pool, sizeof(Environment), ZT_POOL_ZERO_FILL));
    if (env == nullptr) return failFactory(session, pool, ZT_E_NOMEM);
    priv->env = env;
    env->timer = static_cast<ZtTimer *>(toolkit->LoadModule(toolkit, u"zttick", 6, session));
    // A failed load of the timing module is reported as ZT_E_INVALID and also destroys the pool.
    if (env->timer == nullptr) return failFactory(session, pool, ZT_E_INVALID);

    // The function words and the slot table are set only after every allocation has succeeded, so
    // a returned Extension is always complete.
    ext->interfaceVersion = Extension_InterfaceVersion;
    ext->moduleVersion = Extension_ModuleVersion;
    ext->destroy = Extension_Destroy;
    ext->session = session;
    ext->pool = pool;
    // Copies kSlots, whose order defines the slot numbers that the host calls by.
    ext->slots = kSlots;
    return ext;
}

ZTARBO_EXPORT uint32_t ztvercn1(uint64_t record[ZT_BUILD_RECORD_WORDS]) {
    // A null record returns ZT_OK without writing anything.
    if (record == nullptr) return ZT_OK;
    const uint64_t words[ZT_BUILD_RECORD_WORDS] = {
        word(kRelease),
        word(kBuildPath),
        word(kEmpty),
        static_cast<uint64_t>(kBuildTime) & 0xFFFFFFFFu,
        word(kTickName),
        word(kTickRevision),
        word(kMilpName),
        word(kMilpRevision),
        word(kEmpty),
        word(kSeparator1),
        word(kSeparator2),
        word(kEmpty),
        word(kLabel1.data()),
        word(kEmpty),
        word(kLabel2.data()),
        word(kPlatform),
        word(kBuildDate),
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
    };
    // Copies all ZT_BUILD_RECORD_WORDS words; every entry after the build date is zero.
    for (int i = 0; i < ZT_BUILD_RECORD_WORDS; ++i) record[i] = words[i];
    return ZT_OK;
}

}  // extern "C"
