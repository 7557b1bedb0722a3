/*
 * Helpers for UTF-16 text and missing values: lengths and fills, joins of pieces into a padded
 * field or a terminated buffer, and formatting passed on to the host toolkit. Both join entry
 * points feed the one join template, which pulls pieces from a callable one at a time, so the
 * array form and the variadic form share one width, separator and truncation rule. Formatting
 * needs the toolkit stored by the exports; without it, or without its FormatText, it answers
 * ZT_E_INVALID.
 */
#include "base/text.h"

#include "base/toolkit.h"
#include "ztarbo.h"

namespace zt {

double Missing_ForLetter(char16_t character) noexcept {
    uint64_t bits = kMissingBits;
    if (character == u'_' || character == u'-') {
        bits = kMissingUnderscoreBits;
    } else if (character >= u'A' && character <= u'Z') {
        // Each later letter lowers the value at bit 40 by one, so 'C' gives kMissingABits - (2 <<
        // 40); upper and lower case share a value.
        bits = kMissingABits - (static_cast<uint64_t>(character - u'A') << 40);
    } else if (character >= u'a' && character <= u'z') {
        bits = kMissingABits - (static_cast<uint64_t>(character - u'a') << 40);
    }
    return std::bit_cast<double>(bits);
}

uint64_t Str_Length(const char *text) noexcept {
    if (text == nullptr) return 0;
    uint64_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

uint64_t WStr_Length(const char16_t *text) noexcept {
    if (text == nullptr) return 0;
    uint64_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}

void WStr_Fill(char16_t *destination, char16_t value, int64_t count) noexcept {
    if (destination == nullptr) return;
    for (int64_t i = 0; i < count; ++i) destination[i] = value;
}

namespace {

// The one join rule; next() hands out the pieces in order.
template <typename NextPiece>
uint64_t join(char16_t *destination, int64_t width, char16_t separator, uint64_t count,
              NextPiece next) noexcept {
    const bool field = width >= 0;
    // A negative width -N leaves N - 1 units for characters and one for the terminator: width -8
    // allows 7 characters.
    int64_t room = field ? width : -(width + 1);
    int64_t at = 0;
    // The loop ends once room is gone, so later pieces are never fetched; for WStr_Join their
    // arguments stay unread.
    for (uint64_t i = 0; i < count && room > 0; ++i) {
        const WStrPiece piece = next();
        // A separator goes before every piece but the first, even before an empty one, and uses
        // room; if it fills the last unit, that piece is left out.
        if (i > 0 && separator != kNoSeparator) {
            destination[at++] = separator;
            if (--room == 0) break;
        }
        // A null or negative-length piece counts as empty.
        int64_t length = piece.chars != nullptr ? piece.length : 0;
        if (length < 0) length = 0;
        const int64_t take = length < room ? length : room;
        for (int64_t k = 0; k < take; ++k) destination[at + k] = piece.chars[k];
        at += take;
        room -= take;
    }
    // Example: width 6, separator '-', pieces "ab" and "cd" give "ab-cd" and one space, answering
    // 5.
    if (field) {
        WStr_Fill(destination + at, u' ', room);
    } else {
        // at never exceeds N - 1, so the terminator lands inside the N units; width -1 writes only
        // the terminator.
        destination[at] = u'\0';
    }
    return static_cast<uint64_t>(at);
}

}  // namespace

uint64_t WStr_JoinPieces(char16_t *destination, int64_t width, char16_t separator,
                         const WStrPiece *pieces, uint64_t count) noexcept {
    // Null pieces are accepted only with a count of 0.
    if (destination == nullptr || (pieces == nullptr && count > 0)) return 0;
    uint64_t i = 0;
    return join(destination, width, separator, count, [&] { return pieces[i++]; });
}

uint64_t WStr_Join(char16_t *destination, int64_t width, char16_t separator, uint64_t count,
                   ...) noexcept {
    if (destination == nullptr) return 0;
    va_list args;
    va_start(args, count);
    const uint64_t written = join(destination, width, separator, count, [&] {
        // Each piece is read as a pointer, then an int64_t length, in that order, so callers must
        // pass the length as int64_t.
        const char16_t *chars = va_arg(args, const char16_t *);
        const int64_t length = va_arg(args, int64_t);
        return WStrPiece{chars, length};
    });
    va_end(args);
    return written;
}

uint32_t WStr_FormatV(void *owner, const char16_t *format, int64_t formatLength,
                      char16_t *destination, int64_t capacity, int64_t *written,
                      va_list args) noexcept {
    ZtToolkit *toolkit = storedToolkit();
    if (toolkit == nullptr || toolkit->FormatText == nullptr) return ZT_E_INVALID;
    // The owner reaches the host wrapped in a ZtFormatOwner whose second field is 0.
    const ZtFormatOwner block{owner, 0};
    int64_t count = 0;
    const uint32_t status =
        toolkit->FormatText(toolkit, &block, format, formatLength, destination, capacity,
                            written != nullptr ? written : &count, 0, args);
    return status;
}

uint32_t WStr_Format(void *owner, const char16_t *format, int64_t formatLength,
                     char16_t *destination, int64_t capacity, int64_t *written, ...) noexcept {
    va_list args;
    // va_start names written, the last fixed parameter; WStr_FormatV consumes the list and va_end
    // closes it here.
    va_start(args, written);
    const uint32_t status =
        WStr_FormatV(owner, format, formatLength, destination, capacity, written, args);
    va_end(args);
    return status;
}

}  // namespace zt
