// Creation, copy and access by id of the kinds' option records.
//
// Every record starts with its Environment, comes zero-filled from the
// Environment's pool and gets its defaults from the kind.  The kinds differ
// on purpose in what they answer for an Environment they cannot use and in
// whether a refused allocation is also written to the journal; each says so
// in an OptionsRules value that it passes here.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/report.h"
#include "graph/graph_mem.h"
#include "ztarbo.h"

namespace zt {

// What Create and Copy answer for an Environment.
enum class OptionsEnvCheck : uint8_t {
    None,     // not looked at: without an Environment or its pool the allocation fails (ZT_E_NOMEM)
    NotNull,  // a null Environment is ZT_E_INVALID; one without a pool fails the allocation
    Usable,   // a null Environment and one without a pool are both ZT_E_INVALID
};

// Whether a refused allocation is also reported to the journal (message
// 0x803fc002) or only answered in the status.
enum class OptionsNoMemory : uint8_t { Quiet, Report };

struct OptionsRules {
    OptionsEnvCheck env;
    OptionsNoMemory noMemory;
};

namespace options_detail {

inline bool envRefused(const Environment *env, OptionsEnvCheck check) {
    switch (check) {
    case OptionsEnvCheck::None: return false;
    case OptionsEnvCheck::NotNull: return env == nullptr;
    case OptionsEnvCheck::Usable: return !ztg::envUsable(env);
    }
    return true;
}

template <typename T>
T *allocate(Environment *env, OptionsRules rules, uint32_t *status) {
    static_assert(std::is_trivially_copyable_v<T>, "option records are copied as bytes");
    auto *o = static_cast<T *>(ztg::poolAlloc(env, sizeof(T), true));
    if (o == nullptr) {
        if (rules.noMemory == OptionsNoMemory::Report) report<ZT_E_NOMEM>(env, ZT_SEV_ERROR);
        ztg::setStatus(status, ZT_E_NOMEM);
    }
    return o;
}

}  // namespace options_detail

// A new record of env's with the kind's defaults; null with the status when
// the Environment is refused or the pool has no room.
template <typename T, typename SetDefaults>
T *optionsCreate(Environment *env, uint32_t *status, SetDefaults setDefaults,
                 OptionsRules rules) noexcept {
    if (options_detail::envRefused(env, rules.env)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    T *o = options_detail::allocate<T>(env, rules, status);
    if (o == nullptr) return nullptr;
    o->env = env;
    setDefaults(o);
    ztg::setStatus(status, ZT_OK);
    return o;
}

// A new record of env's holding source's values.
template <typename T>
T *optionsCopy(Environment *env, const T *source, uint32_t *status, OptionsRules rules) noexcept {
    if (source == nullptr || options_detail::envRefused(env, rules.env)) {
        ztg::setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    T *o = options_detail::allocate<T>(env, rules, status);
    if (o == nullptr) return nullptr;
    std::memcpy(static_cast<void *>(o), source, sizeof(T));
    o->env = env;
    ztg::setStatus(status, ZT_OK);
    return o;
}

// Access by id through the kind's field map: field(record, id) answers the
// member that id names, or null for an id the kind does not know.
template <typename T, typename V, typename Field>
uint32_t optionsGet(const T *o, uint32_t id, V *value, Field field) noexcept {
    if (o == nullptr || value == nullptr) return ZT_E_INVALID;
    const V *f = field(const_cast<T *>(o), id);
    if (f == nullptr) return ZT_E_INVALID;
    *value = *f;
    return ZT_OK;
}

template <typename T, typename V, typename Field>
uint32_t optionsSet(T *o, uint32_t id, V value, Field field) noexcept {
    if (o == nullptr) return ZT_E_INVALID;
    V *f = field(o, id);
    if (f == nullptr) return ZT_E_INVALID;
    *f = value;
    return ZT_OK;
}

// The same with the kind's check of the value: accept(id, value) false
// leaves the record as it was and answers ZT_E_INVALID.
template <typename T, typename V, typename Field, typename Accept>
uint32_t optionsSet(T *o, uint32_t id, V value, Field field, Accept accept) noexcept {
    if (o == nullptr) return ZT_E_INVALID;
    V *f = field(o, id);
    if (f == nullptr || !accept(id, value)) return ZT_E_INVALID;
    *f = value;
    return ZT_OK;
}

// The field map of the kinds whose one integer option is the log level
// (records with member logLevel).
template <typename T>
int32_t *logLevelField(T *o, uint32_t id) {
    return id == ZT_OPT_LOG_LEVEL ? &o->logLevel : nullptr;
}

// The callback slots of the kinds that call back (records with members
// callbackArg and callback).
template <typename T>
uint32_t optionsSetCallbackData(T *o, uint32_t id, void *pointer) noexcept {
    if (o == nullptr || id != ZT_OPT_CALLBACK_ARG) return ZT_E_INVALID;
    o->callbackArg = pointer;
    return ZT_OK;
}

template <typename T>
uint32_t optionsSetCallbackFunction(T *o, uint32_t id, void (*function)(void)) noexcept {
    if (o == nullptr || id != ZT_OPT_CALLBACK_FN) return ZT_E_INVALID;
    o->callback = reinterpret_cast<decltype(o->callback)>(function);
    return ZT_OK;
}

}  // namespace zt
