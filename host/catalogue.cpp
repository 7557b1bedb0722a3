// The host's side of the message catalogue: signatures and texts by id,
// rendering of a message with its arguments, and UTF-16 to UTF-8 for printing.
#include <cstdio>

#include "host/internal.h"
#include "zt_catalogue.h"

namespace zthost {
namespace {

// One catalogue record: the id a message is reported by, the signature whose letters readArguments
// uses to pull its arguments from a va_list, and the UTF-16 text in which %1 to %9 stand for those
// arguments.
struct CatalogueEntry {
    uint32_t id;
    const char *signature;
    const char16_t *text;
};

#define ZTHOST_CATALOGUE_ENTRY(id, sig, txt) CatalogueEntry{id, sig, txt},
// The ZT_CATALOGUE list macro expands each of its items through ZTHOST_CATALOGUE_ENTRY, so the
// table holds one entry per item in the macro's order.
constexpr CatalogueEntry kCatalogue[] = {ZT_CATALOGUE(ZTHOST_CATALOGUE_ENTRY)};
#undef ZTHOST_CATALOGUE_ENTRY

// Linear search over the table: the first entry with the id wins, and null comes back when no
// entry has it.
const CatalogueEntry *find(uint32_t id) {
    for (const CatalogueEntry &e : kCatalogue)
        if (e.id == id) return &e;
    return nullptr;
}

// Widens each byte of a NUL-terminated narrow string to one UTF-16 unit, so only ASCII text, such
// as snprintf's number output, comes through unchanged.
void appendAscii(std::u16string &out, const char *s) {
    for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
}

// 'i' and 'l' print in decimal and 'd' with %g (0.5 gives "0.5", 1e20 gives "1e+20"); any other
// kind appends its text as it is.
void appendArg(std::u16string &out, const Arg &a) {
    char buffer[64];
    switch (a.kind) {
    case 'i':
    case 'l':
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(a.integer));
        appendAscii(out, buffer);
        break;
    case 'd':
        std::snprintf(buffer, sizeof buffer, "%g", a.real);
        appendAscii(out, buffer);
        break;
    default: out += a.text; break;
    }
}

}  // namespace

const char *catalogueSignature(uint32_t id) {
    const CatalogueEntry *e = find(id);
    return e != nullptr ? e->signature : nullptr;
}

// An unknown id gives "message 0x" and eight hex digits; otherwise the text is copied with %N
// replaced by argument N - 1 and %% by one %.
std::u16string renderCatalogue(uint32_t id, const std::vector<Arg> &args) {
    const CatalogueEntry *e = find(id);
    std::u16string out;
    if (e == nullptr) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "message 0x%08x", id);
        appendAscii(out, buffer);
        return out;
    }
    for (const char16_t *p = e->text; *p != 0; ++p) {
        // p[0] is not the terminator here, so reading p[1] stays within the string. Example: "%2"
        // with the arguments {7, "x"} gives k = 1 and appends "x".
        if (p[0] == u'%' && p[1] >= u'1' && p[1] <= u'9') {
            size_t k = static_cast<size_t>(p[1] - u'1');
            if (k < args.size()) {
                appendArg(out, args[k]);
            } else {  // an argument the message did not get: keep the marker
                out.push_back(p[0]);
                out.push_back(p[1]);
            }
            // Steps over the digit; the loop's own ++p then moves past the directive.
            ++p;
        } else if (p[0] == u'%' && p[1] == u'%') {
            out.push_back(u'%');
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// A high surrogate followed by a low one makes one code point; for example D83D DE00 gives
// 0x1F600, which is written as four bytes.
std::string toUtf8(const std::u16string &s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace zthost
