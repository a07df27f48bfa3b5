// The world map's lines file over the fuzzer's bytes. Oracle: a file it keeps
// writes back to the same bytes and holds only finite points; one it refuses
// leaves no line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pages/device/map_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<MAP_LINE> lines{MAP_LINE{}};
    if (!ParseMapLines(bytes, lines))
    {
        if (!lines.empty())
            std::abort();
        return 0;
    }
    for (const MAP_LINE& line : lines)
        for (float f : line.xy)
            if (!std::isfinite(f))
                std::abort();
    if (SerializeMapLines(lines) != bytes)
        std::abort();
    return 0;
}
