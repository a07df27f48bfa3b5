/*
 * Converts the map's lines to a compact byte string and back. Both directions use the same
 * four-byte helpers and carry floats as raw bit patterns, so coordinates return bit for bit.
 * Parsing fills a local list and hands it over once the whole input has been accounted for.
 */
#include "pages/device/map_lines.h"

#include <cmath>
#include <cstring>

namespace
{
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i) & 0xFF));
}

uint32_t GetU32(const std::string& in, size_t at)
{
    uint32_t v = 0;
    // The uint8_t cast keeps a byte such as 0x80 from being sign-extended into the higher bytes.
    // The caller has to make sure four bytes exist at this offset.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(in[at + i])) << (8 * i);
    return v;
}
} // namespace

std::string SerializeMapLines(const std::vector<MAP_LINE>& lines)
{
    std::string out(kMapLinesMagic, sizeof kMapLinesMagic);
    PutU32(out, uint32_t(lines.size()));
    for (const MAP_LINE& line : lines)
    {
        out.push_back(char(line.kind));
        out.append(3, '\0');
        PutU32(out, uint32_t(line.xy.size() / 2));
        for (size_t i = 0; i + 1 < line.xy.size(); i += 2)
        {
            for (float f : {line.xy[i], line.xy[i + 1]})
            {
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                PutU32(out, bits);
            }
        }
    }
    return out;
}

bool ParseMapLines(const std::string& bytes, std::vector<MAP_LINE>& lines)
{
    lines.clear();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), kMapLinesMagic, sizeof kMapLinesMagic) != 0)
        return false;
    const uint32_t count = GetU32(bytes, 8);
    size_t at = 12;
    std::vector<MAP_LINE> out;
    for (uint32_t n = 0; n < count; ++n)
    {
        // The offset never passes the size, so this unsigned subtraction cannot wrap.
        if (bytes.size() - at < 8)
            return false;
        const uint8_t kind = uint8_t(bytes[at]);
        if (kind > MAP_LINE_BORDER || bytes[at + 1] != 0 || bytes[at + 2] != 0 || bytes[at + 3] != 0)
            return false;
        const uint32_t points = GetU32(bytes, at + 4);
        at += 8;
        // Checked against what is left, so a forged count allocates nothing.
        if (points > (bytes.size() - at) / 8)
            return false;
        MAP_LINE line;
        line.kind = MAP_LINE_KIND(kind);
        line.xy.resize(size_t(points) * 2);
        for (float& f : line.xy)
        {
            const uint32_t bits = GetU32(bytes, at);
            std::memcpy(&f, &bits, sizeof f);
            // NaN and infinity are refused here, so whoever draws the lines gets finite
            // coordinates.
            if (!std::isfinite(f))
                return false;
            at += 4;
        }
        out.push_back(std::move(line));
    }
    // Bytes left over after the last line also reject the input.
    if (at != bytes.size())
        return false;
    lines = std::move(out);
    return true;
}
