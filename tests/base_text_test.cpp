// Text helpers and missing values.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "base/text.h"
#include "host/zt_standin.h"
#include "ztarbo.h"

namespace {

// Comparing bit patterns tells NaN payloads apart, which == cannot do since any NaN compares
// unequal, even to itself.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// A positive width pads the field with spaces, as in "padded field", where "ab,cd" fills 5 of 10
// units. A negative width keeps its last unit for a terminator, as in "terminated, room left",
// where width -8 holds "ab-c" and then a null.
struct JoinCase {
    const char *name;
    int64_t width;
    char16_t separator;
    std::vector<std::u16string> pieces;
    std::u16string expected;  // the buffer's units, terminator included for negative widths
    // Counts only the joined units, never the padding or the terminator: "padded field" writes 5.
    uint64_t written;
};

TEST(BaseText, JoinCases) {
    const char16_t none = zt::kNoSeparator;
    // In "separator takes the last unit", width -4 leaves 3 units before the terminator. "ab" and
    // "," use them up, so "cd" gets nothing and 3 is returned. In "piece cut inside", "abc|"
    // leaves one unit of width 5, so only "d" of "defg" fits. In "empty pieces", only the
    // separator between the two empty pieces is written, giving 1.
    const JoinCase cases[] = {
        {"padded field", 10, u',', {u"ab", u"cd"}, u"ab,cd     ", 5},
        {"separator takes the last unit", -4, u',', {u"ab", u"cd"}, std::u16string(u"ab,\0", 4), 3},
        {"no pieces", 3, u',', {}, u"   ", 0},
        {"no pieces, terminated", -3, u',', {}, std::u16string(u"\0", 1), 0},
        {"no separator", 6, none, {u"ab", u"cd", u"e"}, u"abcde ", 5},
        {"piece cut at the room", 4, u'|', {u"abc", u"defg"}, u"abc|", 4},
        {"piece cut inside", 5, u'|', {u"abc", u"defg"}, u"abc|d", 5},
        {"terminated, room left", -8, u'-', {u"ab", u"c"}, std::u16string(u"ab-c\0", 5), 4},
        {"zero width", 0, u',', {u"ab"}, u"", 0},
        {"one unit of buffer", -1, u',', {u"ab"}, std::u16string(u"\0", 1), 0},
        {"empty pieces", 4, u',', {u"", u""}, u",   ", 1},
    };
    for (const JoinCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zt::WStrPiece> pieces;
        // The pieces point into c.pieces, which lives for the whole loop body, so the pointers
        // stay valid while both forms run.
        for (const std::u16string &p : c.pieces)
            pieces.push_back({p.data(), static_cast<int64_t>(p.size())});
        // Form 0 passes the array. Form 1 passes a count followed by pairs of chars and length.
        // The table has at most three pieces, so the three-piece branch covers every row.
        for (int form = 0; form < 2; ++form) {
            char16_t buffer[32];
            // The '#' prefill is what lets the check after the call see a write beyond the field.
            std::fill(std::begin(buffer), std::end(buffer), u'#');
            uint64_t written = 0;
            if (form == 0) {
                written =
                    zt::WStr_JoinPieces(buffer, c.width, c.separator, pieces.data(), pieces.size());
            } else if (pieces.size() == 0) {
                written = zt::WStr_Join(buffer, c.width, c.separator, 0);
            } else if (pieces.size() == 1) {
                written = zt::WStr_Join(buffer, c.width, c.separator, 1, pieces[0].chars,
                                        pieces[0].length);
            } else if (pieces.size() == 2) {
                written = zt::WStr_Join(buffer, c.width, c.separator, 2, pieces[0].chars,
                                        pieces[0].length, pieces[1].chars, pieces[1].length);
            } else {
                written = zt::WStr_Join(buffer, c.width, c.separator, 3, pieces[0].chars,
                                        pieces[0].length, pieces[1].chars, pieces[1].length,
                                        pieces[2].chars, pieces[2].length);
            }
            EXPECT_EQ(written, c.written) << "form " << form;
            // expected.size() includes the terminator for negative widths, so the null is checked
            // too. For "zero width" nothing is compared.
            EXPECT_EQ(std::u16string(buffer, c.expected.size()), c.expected) << "form " << form;
            // The first unit past the field must still be '#': no call writes more than the
            // absolute width.
            EXPECT_EQ(buffer[c.expected.size()], u'#') << "nothing past the field, form " << form;
        }
    }
}

TEST(BaseText, MissingValues) {
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'.')), 0xFFFFD10000000000ull);
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'_')), 0xFFFFD20000000000ull);
    // '_' and '-' give the same pattern.
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'-')), 0xFFFFD20000000000ull);
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'A')), 0xFFFFBE0000000000ull);
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'Z')), 0xFFFFA50000000000ull);
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'm')), 0xFFFFB20000000000ull);
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'M')), 0xFFFFB20000000000ull);
    // Digits, space, null, the neighbours of both letter ranges and a non-ASCII letter all fall
    // back to the plain missing pattern.
    for (char16_t c : {u'7', u' ', u'\0', u'[', u'`', u'{', u'@', static_cast<char16_t>(0x00C4)}) {
        EXPECT_EQ(bits(zt::Missing_ForLetter(c)), zt::kMissingBits) << static_cast<int>(c);
    }
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const double v = zt::Missing_ForLetter(c);
        EXPECT_EQ(bits(v), bits(zt::Missing_ForLetter(static_cast<char16_t>(c - 32))));
        // The byte at bits 40 to 47 counts down by one per letter from 0xBE at 'a'. For 'm', which
        // is 12 past 'a', that gives 0xBE - 12 = 0xB2, matching the 'M' check above.
        EXPECT_EQ((bits(v) >> 40) & 0xFF, 0xBEu - (c - u'a'));
        EXPECT_TRUE(zt::IsMissing(v));
    }
    EXPECT_TRUE(zt::IsMissing(zt::kMissing));
    // A pattern whose top sixteen bits are all set counts as missing even with only the lowest bit
    // set below. Clearing one of those sixteen bits, as in the next line, makes it not missing.
    EXPECT_TRUE(zt::IsMissing(std::bit_cast<double>(0xFFFF000000000001ull)));
    EXPECT_FALSE(zt::IsMissing(std::bit_cast<double>(0xFFFE000000000000ull)));
    // The default quiet NaN is not missing, so missing values are a narrower set than NaNs.
    EXPECT_FALSE(zt::IsMissing(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(zt::IsMissing(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(zt::IsMissing(0.0));
    EXPECT_FALSE(zt::IsMissing(-1.0));
    // The host-facing names of the infinities and the C helpers agree.
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'I')), ZT_MISSING_I_BITS);
    EXPECT_EQ(bits(zt::Missing_ForLetter(u'M')), ZT_MISSING_M_BITS);
    // Each named pattern survives ZtMissing_Value unchanged, and the C test ZtMissing_Is answers 1
    // or 0 rather than any nonzero value.
    for (uint64_t b : {ZT_MISSING_BITS, ZT_MISSING_I_BITS, ZT_MISSING_M_BITS, ZT_MISSING_Z_BITS}) {
        EXPECT_EQ(bits(ZtMissing_Value(b)), b);
        EXPECT_EQ(ZtMissing_Is(ZtMissing_Value(b)), 1);
    }
    EXPECT_EQ(ZtMissing_Is(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ZtMissing_Is(1.0), 0);
}

TEST(BaseText, LengthsAndFill) {
    // Both length helpers answer 0 for a null pointer and stop at the first null unit: "abc\0de"
    // counts 3.
    EXPECT_EQ(zt::Str_Length(nullptr), 0u);
    EXPECT_EQ(zt::Str_Length(""), 0u);
    EXPECT_EQ(zt::Str_Length("abc"), 3u);
    EXPECT_EQ(zt::WStr_Length(nullptr), 0u);
    EXPECT_EQ(zt::WStr_Length(u""), 0u);
    EXPECT_EQ(zt::WStr_Length(u"abc\0de"), 3u);
    char16_t buffer[4] = {u'a', u'b', u'c', u'd'};
    // A count of 0 writes nothing, and a count of 3 leaves the fourth unit as it was.
    zt::WStr_Fill(buffer, u'x', 0);
    EXPECT_EQ(std::u16string(buffer, 4), u"abcd");
    zt::WStr_Fill(buffer, u'x', 3);
    EXPECT_EQ(std::u16string(buffer, 4), u"xxxd");
}

TEST(BaseText, FormatGoesThroughTheHost) {
    zthost::Host host;
    // Formatting depends on the toolkit registered here. Once it is cleared at the end, the same
    // call answers ZT_E_INVALID.
    ztextent(host.toolkit());
    char16_t out[32];
    int64_t written = -1;
    const std::u16string format = u"%d of %s";
    EXPECT_EQ(zt::WStr_Format(nullptr, format.data(), static_cast<int64_t>(format.size()), out, 32,
                              &written, int32_t{3}, u"ten"),
              0u);
    EXPECT_EQ(std::u16string(out), u"3 of ten");
    // written excludes the terminator: "3 of ten" is 8 units.
    EXPECT_EQ(written, 8);
    // Truncation answers nonzero and stays terminated within the capacity.
    EXPECT_NE(zt::WStr_Format(nullptr, format.data(), static_cast<int64_t>(format.size()), out, 4,
                              &written, int32_t{3}, u"ten"),
              0u);
    // With capacity 4, three units of text plus the terminator fill the buffer.
    EXPECT_EQ(std::u16string(out), u"3 o");
    ztextent(nullptr);
    // A format length of 2 reads only "%d", so a single argument is passed.
    EXPECT_EQ(zt::WStr_Format(nullptr, format.data(), 2, out, 32, &written, int32_t{3}),
              ZT_E_INVALID);
}

}  // namespace
