// The world map's records as its owners hand them over: HOTSPOT, one region of
// the map, and MAP_DESC, what IView::LoadMap receives. No Qt type appears here,
// so the page controllers that build them stay window-free.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/device/map_geometry.h"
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

// A colour of the back end's outlines (0x00RRGGBB) as a COLORREF.
inline COLORREF MapColourFromRgb(uint32_t rgb)
{
    return COLORREF((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}
