// The stand-in host's UTF-16 formatter: every directive the module uses, the
// UTF-16 %s, literal copies of unknown directives and truncation.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "host/zt_standin.h"

namespace {

// What one formatTextf call left behind: the output read back up to its first NUL, the count it
// reported and its status.
struct Formatted {
    std::u16string text;
    int64_t written;
    uint32_t status;
};

// Formats into a 256-unit stack buffer and passes the format's length explicitly. written starts
// at -1, so a call that never sets it fails the count check.
template <typename... Args>
Formatted run(std::u16string_view format, Args... args) {
    char16_t buffer[256];
    int64_t written = -1;
    uint32_t status = zthost::formatTextf(format.data(), static_cast<int64_t>(format.size()),
                                          buffer, 256, &written, args...);
    // The text is built from the buffer up to its first NUL, so every case relies on formatTextf
    // terminating its output.
    return {buffer, written, status};
}

// got is computed while the array is built, so every call runs before any check. label only names
// the case in failure messages.
struct Case {
    const char *label;
    Formatted got;
    std::u16string expected;
};

TEST(HostFormat, Directives) {
    // Characters go in as int, as varargs promote them. Widths pad but never cut: "%12.10f" of 1/3
    // is exactly twelve units wide and gets no padding, and "%12.25f" of 0.1 prints all 27 units.
    const Case cases[] = {
        {"plain", run(u"abc"), u"abc"},
        {"%d", run(u"n=%d", 42), u"n=42"},
        {"%d negative", run(u"%d", -7), u"-7"},
        {"%d min", run(u"%d", INT32_MIN), u"-2147483648"},
        {"%3d", run(u"[%3d]", 5), u"[  5]"},
        {"%-5d", run(u"[%-5d]", 3), u"[3    ]"},
        {"%05d", run(u"%05d", 42), u"00042"},
        {"%lld", run(u"%lld", int64_t{1234567890123}), u"1234567890123"},
        {"%4lld", run(u"[%4lld]", int64_t{7}), u"[   7]"},
        {"%hc", run(u"sense:%hc", static_cast<int>('L')), u"sense:L"},
        {"%c utf16", run(u"%c", static_cast<int>(u'\u03a9')), u"\u03a9"},
        {"%s utf16", run(u"VERT: %s LEN", u"h\u00e9llo"), u"VERT: h\u00e9llo LEN"},
        {"%5s", run(u"[%5s]", u"ab"), u"[   ab]"},
        {"%-8s", run(u"[%-8s]", u"ab"), u"[ab      ]"},
        {"%g", run(u"%g", 0.5), u"0.5"},
        {"%g big", run(u"%g", 1e20), u"1e+20"},
        {"%10g", run(u"[%10g]", 3.25), u"[      3.25]"},
        {"%12.10f", run(u"%12.10f", 1.0 / 3.0), u"0.3333333333"},
        {"%8.3f", run(u"[%8.3f]", 2.5), u"[   2.500]"},
        {"%20.10f", run(u"[%20.10f]", 2.0), u"[        2.0000000000]"},
        {"%12.25f", run(u"%12.25f", 0.1), u"0.1000000000000000055511151"},
        {"%%", run(u"100%%"), u"100%"},
        {"unknown", run(u"a%qb", 1), u"a%qb"},
        {"trailing %", run(u"end%"), u"end%"},
        {"mixed", run(u"%d %lld %g %s %hc", 1, int64_t{-2}, 1.5, u"x", static_cast<int>('y')),
         u"1 -2 1.5 x y"},
    };
    // Each case also needs a zero status and a count of UTF-16 units without the NUL, so "n=%d"
    // with 42 must report 4.
    for (const Case &c : cases) {
        EXPECT_EQ(c.got.text, c.expected) << c.label << ": " << zthost::toUtf8(c.got.text);
        EXPECT_EQ(c.got.status, 0u) << c.label;
        EXPECT_EQ(c.got.written, static_cast<int64_t>(c.expected.size())) << c.label;
    }
}

TEST(HostFormat, TruncatesWithinCapacity) {
    char16_t buffer[8];
    int64_t written = -1;
    // exactly fits: four characters and the NUL
    EXPECT_EQ(zthost::formatTextf(u"abcd", 4, buffer, 5, &written), 0u);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(written, 4);
    // one more: what fits, NUL-terminated, and a nonzero status
    EXPECT_EQ(zthost::formatTextf(u"x=%d", 4, buffer, 5, &written, 12345), 0x803fc003u);
    // Capacity 5 holds four units and the NUL, so of "x=12345" only "x=12" remains, and written
    // counts those four.
    EXPECT_EQ(std::u16string(buffer), u"x=12");
    EXPECT_EQ(written, 4);
    // the format's explicit length bounds what is read
    EXPECT_EQ(zthost::formatTextf(u"abcdef", 2, buffer, 8, &written), 0u);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    // With no capacity there is no room even for the NUL, so the call must fail.
    EXPECT_NE(zthost::formatTextf(u"a", 1, buffer, 0, &written), 0u);
}

uint32_t viaToolkit(ZtToolkit *tk, char16_t *out, int64_t capacity, int64_t *written,
                    std::u16string_view format, ...) {
    // FormatText takes its arguments as a va_list, so this helper is itself variadic. va_end runs
    // only after the call has consumed the list.
    va_list args;
    va_start(args, format);
    ZtFormatOwner owner{nullptr, 0};
    uint32_t status = tk->FormatText(tk, &owner, format.data(), static_cast<int64_t>(format.size()),
                                     out, capacity, written, 0, args);
    va_end(args);
    return status;
}

TEST(HostFormat, ToolkitFormatText) {
    zthost::Host host;
    char16_t buffer[64];
    int64_t written = 0;
    EXPECT_EQ(viaToolkit(host.toolkit(), buffer, 64, &written, u"%d/%s", 3, u"z"), 0u);
    EXPECT_EQ(std::u16string(buffer), u"3/z");
    // "3/z" is three units, and the NUL is not counted.
    EXPECT_EQ(written, 3);
}

}  // namespace
