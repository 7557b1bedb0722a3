// The debugging dump "networkinfo.txt": the network as the simplex is about
// to see it (lower bounds shifted into the supplies, supply ranges
// tightened, no artificial arcs), written record by record through the
// host's file service ztwriter.  Every failure is silent: the dump changes
// nothing else.
#include <cstddef>

#include "base/text.h"
#include "flow/mcf.h"
#include "frame/exports.h"

namespace zt {

namespace {

// The host records handed to OpenStream (fixed layouts, 8-byte pointers).
struct DumpFileBlock {
    const char16_t *name;
    uint64_t nameLength;
    uint32_t first;  // 1
    uint32_t pad0;
    uint64_t second;  // 1000
    uint32_t third;   // 0
    uint32_t pad1;
};
struct DumpStreamDescriptor {
    const char16_t *moduleName;
    uint64_t moduleNameLength;
    const DumpFileBlock *file;
    uint64_t reserved0;
    uint64_t reserved1;
};
static_assert(sizeof(DumpFileBlock) == 40 && offsetof(DumpFileBlock, second) == 24 &&
              offsetof(DumpFileBlock, third) == 32);
static_assert(sizeof(DumpStreamDescriptor) == 40 && offsetof(DumpStreamDescriptor, file) == 16);

constexpr int64_t kLineUnits = 1000;

}  // namespace

void Mcf_WriteNetworkDump(const MCF *r) noexcept {
    if (r == nullptr) return;
    ZtToolkit *toolkit = storedToolkit();
    if (toolkit == nullptr || toolkit->OpenStream == nullptr) return;

    // Formats and host records
    static constexpr char16_t kHeader[] = u"%d %d";
    static constexpr char16_t kNode[] = u"%d %g %g";
    static constexpr char16_t kArc[] = u"%d %d %d %g %g %g";
    static constexpr char16_t kModule[] = u"ztwriter";
    static constexpr char16_t kFile[] = u"networkinfo.txt";
    const auto headerLength = static_cast<int64_t>(WStr_Length(kHeader));
    const auto nodeLength = static_cast<int64_t>(WStr_Length(kNode));
    const auto arcLength = static_cast<int64_t>(WStr_Length(kArc));
    const DumpFileBlock file{kFile, WStr_Length(kFile), 1, 0, 1000, 0, 0};
    const DumpStreamDescriptor descriptor{kModule, 8, &file, 0, 0};

    // Open
    ZtStream *stream = toolkit->OpenStream(toolkit, &descriptor, 0, "ztrw_network");
    if (stream == nullptr) return;

    // Header, nodes, arcs; the first failure ends the writing
    char16_t line[kLineUnits];
    int64_t written = 0;
    auto put = [&](uint32_t formatStatus) {
        if (formatStatus != ZT_OK) return false;
        return stream->Write(stream, line, written, 1) == ZT_OK;
    };
    // Every integer goes at the width "%d" reads: 32 bits.
    bool ok = put(WStr_Format(nullptr, kHeader, headerLength, line, kLineUnits, &written,
                              r->nodeNum, Mcf_I32(r->arcNum)));
    for (int32_t i = 0; ok && i < r->nodeNum; ++i)
        ok = put(WStr_Format(nullptr, kNode, nodeLength, line, kLineUnits, &written, i,
                             r->supply.lb[i], r->supply.ub[i]));
    for (uint64_t a = 0; ok && a < r->arcNum; ++a)
        ok = put(WStr_Format(nullptr, kArc, arcLength, line, kLineUnits, &written, Mcf_I32(a),
                             r->arcs._source[a], r->arcs._target[a], 0.0, r->arcs._cap[a],
                             r->arcs._cost[a]));

    // Close and release, whatever was written
    stream->Close(stream);
    stream->Release(stream);
}

}  // namespace zt
