// Reporting catalogue messages and trace texts to an environment's journal.
//
// report<Id>(env, severity, args...) checks, at compile time, that the
// arguments match the signature the catalogue gives for Id: a mismatched
// variadic argument would otherwise be read wrongly by the host, silently.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "zt_catalogue.h"
#include "ztarbo.h"

namespace zt {

// A UTF-16 text passed with its length (signature letter 't').
struct Text {
    int64_t length;
    const char16_t *chars;
};

// A text from a literal or any UTF-16 view.
inline Text text(std::u16string_view s) { return Text{static_cast<int64_t>(s.size()), s.data()}; }

// A NUL-terminated UTF-16 line (signature letter 'z').
struct Line {
    const char16_t *chars;
};

namespace catalogue {

struct Entry {
    uint32_t id;
    const char *signature;
};

#define ZT_CATALOGUE_ENTRY(id, sig, txt) Entry{id, sig},
inline constexpr Entry kEntries[] = {ZT_CATALOGUE(ZT_CATALOGUE_ENTRY)};
#undef ZT_CATALOGUE_ENTRY

constexpr const char *signatureOf(uint32_t id) {
    for (const Entry &e : kEntries)
        if (e.id == id) return e.signature;
    return nullptr;
}

template <typename T>
constexpr char letterOf() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, int32_t> || std::is_same_v<U, uint32_t>) return 'i';
    else if constexpr (std::is_same_v<U, int64_t> || std::is_same_v<U, uint64_t>) return 'l';
    else if constexpr (std::is_same_v<U, double>) return 'd';
    else if constexpr (std::is_same_v<U, Text>) return 't';
    else if constexpr (std::is_same_v<U, Line>) return 'z';
    else return '?';
}

template <typename... Args>
constexpr bool matches(const char *sig) {
    if (sig == nullptr) return false;
    constexpr char letters[] = {letterOf<Args>()..., '\0'};
    std::size_t i = 0;
    for (; letters[i] != '\0'; ++i)
        if (sig[i] != letters[i]) return false;
    return sig[i] == '\0';
}

// Each argument as the host reads it: a text becomes its length and pointer.
template <typename T>
auto expand(T v) {
    if constexpr (std::is_same_v<T, Text>) return std::make_tuple(v.length, v.chars);
    else if constexpr (std::is_same_v<T, Line>) return std::make_tuple(v.chars);
    else return std::make_tuple(v);
}

}  // namespace catalogue

// Reports catalogue message Id to a journal; a null journal is silent.
template <uint32_t Id, typename... Args>
uint32_t reportTo(ZtJournal *journal, int32_t severity, Args... args) {
    static_assert(catalogue::signatureOf(Id) != nullptr, "message id is not in the catalogue");
    static_assert(catalogue::matches<Args...>(catalogue::signatureOf(Id)),
                  "arguments do not match the catalogue signature of this message");
    if (journal == nullptr) return ZT_OK;
    return std::apply(
        [&](auto... flat) {
            return journal->Report(journal, severity, static_cast<int32_t>(Id), flat...);
        },
        std::tuple_cat(catalogue::expand(args)...));
}

// Reports catalogue message Id to the environment's journal, if any.
template <uint32_t Id, typename... Args>
uint32_t report(const Environment *env, int32_t severity, Args... args) {
    return reportTo<Id>(env != nullptr ? env->journal : nullptr, severity, args...);
}

// Writes a formatted UTF-16 trace or log text; a null journal is silent.
template <typename... Args>
uint32_t reportText(const Environment *env, int32_t severity, std::u16string_view format,
                    Args... args) {
    if (env == nullptr || env->journal == nullptr) return ZT_OK;
    return env->journal->ReportText(env->journal, severity, format.data(),
                                    static_cast<int64_t>(format.size()), args...);
}

// The dash line of summaries (message 0x82fff002), only when the width is positive.
inline void reportDashLine(const Environment *env) {
    if (env != nullptr && env->lineWidth > 0)
        report<0x82fff002u>(env, ZT_SEV_NOTE, Line{env->dashLine});
}

}  // namespace zt
