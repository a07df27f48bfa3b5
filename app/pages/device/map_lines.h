// The world map's coasts and borders as lines in picture pixels, drawn over
// the map picture at the screen's resolution so they stay sharp at any zoom
// and scale. make_world_map writes the file beside the map's mask (its name
// with ".lines" for ".png"); the map reads it when it loads the pictures.
//
// File: "QVXMAPL1", then a little-endian uint32 line count, then per line a
// uint8 kind, three zero bytes, a uint32 point count and that many float32
// x, y pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum MAP_LINE_KIND : uint8_t
{
    MAP_LINE_COAST = 0,         // land against sea
    MAP_LINE_REGION_BORDER = 1, // between countries of different regions (or of a region and none)
    MAP_LINE_BORDER = 2,        // between countries of one region, or of no region
};

struct MAP_LINE
{
    MAP_LINE_KIND kind = MAP_LINE_COAST;
    std::vector<float> xy; // x0, y0, x1, y1, ...
};

inline constexpr char kMapLinesMagic[8] = {'Q', 'V', 'X', 'M', 'A', 'P', 'L', '1'};

// The lines of a file's bytes; false (and lines empty) for anything but a whole, well-formed file.
bool ParseMapLines(const std::string& bytes, std::vector<MAP_LINE>& lines);
// The file's bytes for the lines.
std::string SerializeMapLines(const std::vector<MAP_LINE>& lines);
