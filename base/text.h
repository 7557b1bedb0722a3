// Small UTF-16 text helpers and the host's missing values.
//
// A missing value is a double whose top 16 bits are all ones (a NaN
// pattern); bits 40 to 47 tell which one.  Test them by their bits, never by
// comparison.
#pragma once

#include <bit>
#include <cstdarg>
#include <cstdint>

#include "zt_missing.h"

namespace zt {

// ---- missing values, as the host-facing header names them
inline constexpr uint64_t kMissingTopMask = ZT_MISSING_TOP_MASK;
inline constexpr uint64_t kMissingBits = ZT_MISSING_BITS;                       // '.'
inline constexpr uint64_t kMissingUnderscoreBits = ZT_MISSING_UNDERSCORE_BITS;  // '_' and '-'
inline constexpr uint64_t kMissingABits = ZT_MISSING_A_BITS;  // 'A'; one less per letter
inline constexpr uint64_t kMissingZBits = ZT_MISSING_Z_BITS;  // 'Z'

inline constexpr double kMissing = std::bit_cast<double>(kMissingBits);

// Whether a value is one of the missing values (its top 16 bits all ones).
inline constexpr bool IsMissing(double value) noexcept {
    return (std::bit_cast<uint64_t>(value) & kMissingTopMask) == kMissingTopMask;
}

// The missing value of a mark: '.', '_' or '-', or a letter of either case;
// any other character gives the plain missing value.
double Missing_ForLetter(char16_t character) noexcept;

// ---- lengths and fills
// Bytes before the first 0; 0 for null.
uint64_t Str_Length(const char *text) noexcept;
// UTF-16 units before the first 0; 0 for null.
uint64_t WStr_Length(const char16_t *text) noexcept;
// Stores value into count consecutive units (nothing for count 0 or less).
void WStr_Fill(char16_t *destination, char16_t value, int64_t count) noexcept;

// ---- join
// Separator value meaning "no separator".
inline constexpr char16_t kNoSeparator = 0xFFFF;

struct WStrPiece {
    const char16_t *chars;
    int64_t length;  // in characters
};

// Joins pieces into a fixed-width field.  Width >= 0: exactly width units,
// padded with spaces, not terminated.  Width -N: a buffer of N units holding
// at most N-1 characters and a terminating 0.  Answers the characters
// written, separators included, padding and terminator not.
uint64_t WStr_JoinPieces(char16_t *destination, int64_t width, char16_t separator,
                         const WStrPiece *pieces, uint64_t count) noexcept;
// The same with the pieces as further arguments: for each piece a
// const char16_t pointer and an int64_t length in characters.
uint64_t WStr_Join(char16_t *destination, int64_t width, char16_t separator, uint64_t count,
                   ...) noexcept;

// ---- formatting through the host (the stored toolkit's FormatText)
// Output is NUL-terminated within capacity; truncation answers nonzero.
uint32_t WStr_Format(void *owner, const char16_t *format, int64_t formatLength,
                     char16_t *destination, int64_t capacity, int64_t *written, ...) noexcept;
uint32_t WStr_FormatV(void *owner, const char16_t *format, int64_t formatLength,
                      char16_t *destination, int64_t capacity, int64_t *written,
                      va_list args) noexcept;

}  // namespace zt
