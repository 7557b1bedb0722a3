// Reading what a recording journal of the stand-in host holds: the
// catalogue messages of one id, their count and severity, the ids in order
// and the trace lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/zt_standin.h"

namespace journaltest {

inline std::vector<zthost::Entry> messages(const zthost::Journal &journal, uint32_t id) {
    std::vector<zthost::Entry> out;
    for (const auto &e : journal.entries())
        if (e.id == id) out.push_back(e);
    return out;
}
inline int countMessages(const zthost::Journal &journal, uint32_t id) {
    return static_cast<int>(messages(journal, id).size());
}
// The severity of the first message of the id, or -1 when there is none.
inline int32_t severityOf(const zthost::Journal &journal, uint32_t id) {
    const std::vector<zthost::Entry> found = messages(journal, id);
    return found.empty() ? -1 : found.front().severity;
}
inline std::vector<uint32_t> messageIds(const zthost::Journal &journal) {
    std::vector<uint32_t> out;
    for (const auto &e : journal.entries()) out.push_back(e.id);
    return out;
}
// The texts of the trace lines (entries of id 0), in order.
inline std::vector<std::u16string> traceLines(const zthost::Journal &journal) {
    std::vector<std::u16string> out;
    for (const auto &e : messages(journal, 0)) out.push_back(e.text);
    return out;
}

}  // namespace journaltest
