// The host's UTF-16 formatter.  The C library's wide printf would read %s as
// a narrow string and uses 32-bit wide characters here, so the directives are
// parsed on UTF-16 text; each numeric directive goes through snprintf on a
// narrow copy of itself and its ASCII result is widened.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/internal.h"

namespace zthost {
namespace {

using detail::kInvalid;

// Where formatted characters go: a bounded buffer, or a growing string.
struct BoundedSink {
    // A null destination sends every put to overflow.
    char16_t *destination;
    int64_t capacity;
    // Characters stored so far, at most capacity - 1, so one unit is always left for the
    // terminator that formatText writes.
    int64_t count = 0;
    // Set by the first character that did not fit; later characters are dropped as well.
    bool overflow = false;
    void put(char16_t c) {
        if (destination != nullptr && count < capacity - 1) destination[count++] = c;
        else overflow = true;
    }
};

// Used by formatToString: it grows as needed, so it never overflows.
struct StringSink {
    std::u16string text;
    void put(char16_t c) { text.push_back(c); }
};

// Counts the units up to the terminator; callers pass a length below zero to ask for this.
int64_t lengthOf(const char16_t *s) {
    int64_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits at i, moving i past them; absurd values are capped.
int readNumber(const char16_t *format, int64_t length, int64_t &i) {
    // Digits past the cap are still consumed, so a long run of digits cannot spill into the
    // conversion letter.
    int value = 0;
    for (; i < length && isDigit(format[i]); ++i)
        if (value < 1000000) value = value * 10 + (format[i] - u'0');
    return value;
}

enum class Size { Default, Char, Short, Long, LongLong, LongDouble };

// One parsed directive. Flags are kept as narrow characters so narrow() can rebuild a snprintf
// format from them.
struct Directive {
    std::string flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    Size size = Size::Default;
    char16_t conversion = 0;

    // Used by padded() for %s and %c; numeric directives pass '-' on to snprintf inside the flags.
    bool leftAlign() const { return flags.find('-') != std::string::npos; }

    // "%<flags><width>.<precision>" followed by the given tail.
    std::string narrow(const char *tail) const {
        // Example: flags "-", width 5 and precision 2 with the tail "lld" give "%-5.2lld".
        std::string s = "%" + flags;
        if (width >= 0) s += std::to_string(width);
        if (precision >= 0) s += "." + std::to_string(precision);
        return s + tail;
    }
};

template <typename Sink>
void putAscii(Sink &sink, const std::string &s) {
    for (char c : s) sink.put(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// snprintf of one value into a string of whatever length it needs.
template <typename T>
std::string printNarrow(const std::string &format, T value) {
    // Most results fit the 128-byte buffer. snprintf returns the full length, so a larger result
    // is printed a second time into a string of exactly n + 1 bytes and trimmed to n. A negative
    // return gives an empty string.
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Pads a text directive (%s, %c) to its width, on the left unless '-'.
template <typename Sink, typename Put>
void padded(Sink &sink, const Directive &d, int64_t characters, Put put) {
    // Example: width 6 and 2 characters give 4 spaces, before the text or after it when '-' is
    // among the flags.
    int64_t pad = d.width > characters ? d.width - characters : 0;
    if (!d.leftAlign())
        for (int64_t k = 0; k < pad; ++k) sink.put(u' ');
    put();
    if (d.leftAlign())
        for (int64_t k = 0; k < pad; ++k) sink.put(u' ');
}

template <typename Sink>
void formatInto(Sink &sink, const char16_t *format, int64_t length, va_list args) {
    // The va_list is read through a copy, so the caller's args is never advanced and stays usable
    // by its own va_end.
    va_list ap;
    va_copy(ap, args);
    int64_t i = 0;
    while (i < length) {
        char16_t c = format[i];
        if (c != u'%') {
            sink.put(c);
            ++i;
            continue;
        }
        // start marks the '%' so that a cut-off or unknown directive can be copied through
        // literally.
        const int64_t start = i++;
        if (i < length && format[i] == u'%') {
            sink.put(u'%');
            ++i;
            continue;
        }
        Directive d;
        while (i < length && (format[i] == u'-' || format[i] == u'+' || format[i] == u' ' ||
                              format[i] == u'#' || format[i] == u'0'))
            d.flags.push_back(static_cast<char>(format[i++]));
        // A '*' width comes from the argument list. A negative value means left alignment with its
        // magnitude; INT32_MIN is mapped to INT32_MAX because its negation does not fit in an int.
        if (i < length && format[i] == u'*') {
            int w = va_arg(ap, int);
            if (w < 0) {
                d.flags.push_back('-');
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            d.width = w;
            ++i;
        } else if (i < length && isDigit(format[i])) {
            d.width = readNumber(format, length, i);
        }
        if (i < length && format[i] == u'.') {
            ++i;
            d.precision = 0;
            if (i < length && format[i] == u'*') {
                int p = va_arg(ap, int);
                // A negative '*' precision counts as no precision at all, while a '.' with no
                // digits gives precision 0.
                d.precision = p < 0 ? -1 : p;
                ++i;
            } else {
                d.precision = readNumber(format, length, i);
            }
        }
        // Size prefixes; 'l' is 32-bit as on the host's platform, 64-bit
        // needs 'll', I64, z, j or t.
        if (i + 1 < length && format[i] == u'h' && format[i + 1] == u'h') {
            d.size = Size::Char;
            i += 2;
        } else if (i < length && format[i] == u'h') {
            d.size = Size::Short;
            ++i;
        } else if (i + 1 < length && format[i] == u'l' && format[i + 1] == u'l') {
            d.size = Size::LongLong;
            i += 2;
        } else if (i < length && format[i] == u'l') {
            d.size = Size::Long;
            ++i;
        } else if (i + 2 < length && format[i] == u'I' && format[i + 1] == u'6' &&
                   format[i + 2] == u'4') {
            d.size = Size::LongLong;
            i += 3;
        } else if (i + 2 < length && format[i] == u'I' && format[i + 1] == u'3' &&
                   format[i + 2] == u'2') {
            d.size = Size::Long;
            i += 3;
        } else if (i < length && (format[i] == u'z' || format[i] == u'j' || format[i] == u't' ||
                                  format[i] == u'q')) {
            d.size = Size::LongLong;
            ++i;
        } else if (i < length && format[i] == u'L') {
            d.size = Size::LongDouble;
            ++i;
        }
        // Example: "abc%5" ends inside the directive, so "%5" is copied as it stands and
        // formatting stops.
        if (i >= length) {  // a directive cut off by the end: copy it as it is
            for (int64_t k = start; k < length; ++k) sink.put(format[k]);
            break;
        }
        // The conversion letter is taken even when it is unknown, so default can copy the whole
        // directive.
        d.conversion = format[i++];
        switch (d.conversion) {
        case u'd':
        case u'i': {
            // Every signed size is widened to 64 bits and printed with "lld", so a single snprintf
            // format covers all of them. Example: "%5hd" with 70000 is read as an int, cut to the
            // short 4464, and printed with "%5lld".
            int64_t v;
            if (d.size == Size::LongLong) v = va_arg(ap, long long);
            else if (d.size == Size::Short) v = static_cast<short>(va_arg(ap, int));
            else if (d.size == Size::Char) v = static_cast<signed char>(va_arg(ap, int));
            else v = va_arg(ap, int);
            putAscii(sink, printNarrow(d.narrow("lld"), static_cast<long long>(v)));
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            uint64_t v;
            if (d.size == Size::LongLong) v = va_arg(ap, unsigned long long);
            else if (d.size == Size::Short) v = static_cast<unsigned short>(va_arg(ap, unsigned));
            else if (d.size == Size::Char) v = static_cast<unsigned char>(va_arg(ap, unsigned));
            else v = va_arg(ap, unsigned);
            // Unsigned values use the same widening, with "ll" in front of the letter, so %x of
            // 255 goes through "%llx" and gives "ff".
            const char tail[] = {'l', 'l', static_cast<char>(d.conversion), '\0'};
            putAscii(sink, printNarrow(d.narrow(tail), static_cast<unsigned long long>(v)));
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            const char tail[] = {static_cast<char>(d.conversion), '\0'};
            // Only 'L' reads a long double; any other size reads a double, which is what a float
            // argument is promoted to.
            if (d.size == Size::LongDouble) {
                long double v = va_arg(ap, long double);
                const char ltail[] = {'L', static_cast<char>(d.conversion), '\0'};
                putAscii(sink, printNarrow(d.narrow(ltail), v));
            } else {
                double v = va_arg(ap, double);
                putAscii(sink, printNarrow(d.narrow(tail), v));
            }
            break;
        }
        case u'c': {
            // %hc is a byte character, %c and %lc a UTF-16 unit; both come as int.
            int v = va_arg(ap, int);
            // With 'h' or 'hh' only the low byte of the int is kept, widened as an unsigned byte;
            // otherwise the int is cut to one UTF-16 unit.
            char16_t ch = (d.size == Size::Short || d.size == Size::Char)
                              ? static_cast<char16_t>(static_cast<unsigned char>(v))
                              : static_cast<char16_t>(v);
            padded(sink, d, 1, [&] { sink.put(ch); });
            break;
        }
        case u's': {
            if (d.size == Size::Short || d.size == Size::Char) {  // %hs: an 8-bit string
                const char *s = va_arg(ap, const char *);
                if (s == nullptr) s = "(null)";
                int64_t n = static_cast<int64_t>(std::strlen(s));
                // The precision caps how many characters are taken from the string, and padding is
                // measured on the capped count.
                if (d.precision >= 0 && n > d.precision) n = d.precision;
                padded(sink, d, n, [&] {
                    for (int64_t k = 0; k < n; ++k)
                        sink.put(static_cast<char16_t>(static_cast<unsigned char>(s[k])));
                });
            } else {
                const char16_t *s = va_arg(ap, const char16_t *);
                if (s == nullptr) s = u"(null)";
                int64_t n = lengthOf(s);
                if (d.precision >= 0 && n > d.precision) n = d.precision;
                padded(sink, d, n, [&] {
                    for (int64_t k = 0; k < n; ++k) sink.put(s[k]);
                });
            }
            break;
        }
        case u'p': {
            void *v = va_arg(ap, void *);
            // %p output follows the C library's format for pointers.
            putAscii(sink, printNarrow(d.narrow("p"), v));
            break;
        }
        // Example: "%y" consumes no argument and is copied through as "%y".
        default:  // not a directive the host knows: copy it through literally
            for (int64_t k = start; k < i; ++k) sink.put(format[k]);
            break;
        }
    }
    va_end(ap);
}

}  // namespace

// Formats into a fixed buffer that is always terminated. It returns kInvalid when the buffer is
// missing or too small; in the second case the text stays cut at capacity - 1 units, and *written
// counts the units kept.
uint32_t formatText(const char16_t *format, int64_t length, char16_t *destination, int64_t capacity,
                    int64_t *written, va_list args) {
    if (written != nullptr) *written = 0;
    if (destination == nullptr || capacity <= 0) return kInvalid;
    destination[0] = 0;
    // A null format with length 0 gives an empty text and success; a null format with any other
    // length is refused.
    if (format == nullptr) return length == 0 ? 0 : kInvalid;
    if (length < 0) length = lengthOf(format);
    BoundedSink sink{destination, capacity};
    formatInto(sink, format, length, args);
    // count never exceeds capacity - 1, so the terminator always lands inside the buffer.
    destination[sink.count] = 0;
    if (written != nullptr) *written = sink.count;
    return sink.overflow ? kInvalid : 0;
}

// Variadic front end: it gathers the arguments after written and hands them to formatText.
uint32_t formatTextf(const char16_t *format, int64_t length, char16_t *destination,
                     int64_t capacity, int64_t *written, ...) {
    va_list args;
    va_start(args, written);
    uint32_t status = formatText(format, length, destination, capacity, written, args);
    va_end(args);
    return status;
}

namespace detail {

// Same directive handling as formatText, but the string sink takes the whole output whatever its
// length; a null format gives an empty string.
std::u16string formatToString(const char16_t *format, int64_t length, va_list args) {
    if (format == nullptr) return std::u16string();
    if (length < 0) length = lengthOf(format);
    StringSink sink;
    formatInto(sink, format, length, args);
    return std::move(sink.text);
}

}  // namespace detail
}  // namespace zthost
