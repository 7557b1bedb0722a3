/*
 * Reads wall-clock seconds through the stored toolkit: the host fills a zeroed request buffer, and
 * its first eight bytes are taken as the double.
 */
#include "base/toolkit.h"

#include <cstring>

namespace zt {

double Clock_Read() noexcept {
    ZtToolkit *toolkit = storedToolkit();
    if (toolkit == nullptr || toolkit->ReadClock == nullptr) return 0.0;
    alignas(8) uint8_t result[ZT_CLOCK_REQUEST_SIZE] = {};
    toolkit->ReadClock(ZT_CLOCK_REQUEST_SIZE, result, ZT_CLOCK_WALL_SECONDS, toolkit);
    double seconds = 0.0;
    std::memcpy(&seconds, result, sizeof seconds);
    return seconds;
}

}  // namespace zt
