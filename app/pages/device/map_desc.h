// The world map's records as its owners hand them over: HOTSPOT, one region of
// the map, and MAP_DESC, what IView::LoadMap receives. No Qt type appears here,
// so the page controllers that build them stay window-free.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"

struct HOTSPOT
{
    int32_t id = 0;          // the region key, positive
    COLORREF maskColour = 0; // the region's colour in the mask (0x00BBGGRR)
    RECT bounds{};           // picture pixels
    int32_t state = 0;       // the action label code; 0: not coloured
    std::u16string name;
    double zoom = 0.8; // the scale the basic wizard zooms to when the region is chosen
};

struct MAP_DESC
{
    uint32_t version = 0;
    std::u16string maskPath;
    std::u16string picturePath;
    std::map<int32_t, COLORREF> stateColours;
    std::vector<HOTSPOT*> hotspots; // owned by the page that built the description
};

// The back end places regions on a 360 x 180 frame (one unit a degree, x east
// from 180 W, y south from 90 N); the map picture has this many pixels a degree.
inline constexpr int kMapPixelsPerDegree = 8;
inline constexpr int kMapPictureWidth = 360 * kMapPixelsPerDegree;
inline constexpr int kMapPictureHeight = 180 * kMapPixelsPerDegree;

// A colour of the back end's outlines (0x00RRGGBB) as a COLORREF.
inline COLORREF MapColourFromRgb(uint32_t rgb)
{
    return COLORREF((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}
