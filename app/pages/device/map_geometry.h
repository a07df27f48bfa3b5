// The world map picture's frame, shared by the page and the tool that draws it.
#pragma once

// The back end places regions on a 360 x 180 frame (one unit a degree, x east
// from 180 W, y south from 90 N); the map picture has this many pixels a degree.
inline constexpr int kMapPixelsPerDegree = 8;
inline constexpr int kMapPictureWidth = 360 * kMapPixelsPerDegree;
inline constexpr int kMapPictureHeight = 180 * kMapPixelsPerDegree;
