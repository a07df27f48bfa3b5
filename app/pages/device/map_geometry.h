// The world map picture's frame, shared by the page and the tool that draws it.
#pragma once

// The back end places regions on a 360 x 180 frame (one unit a degree, x east
// from 180 W, y south from 90 N); the map picture has this many pixels a degree.
inline constexpr int kMapPixelsPerDegree = 8;
// The picture shows the frame from kMapNorth to kMapSouth (degrees): every
// inhabited coast, without the polar seas a page has no use for, so the whole
// world fills a wide map control with little stretching.
inline constexpr int kMapNorth = 84;
inline constexpr int kMapSouth = -58;
inline constexpr int kMapPictureWidth = 360 * kMapPixelsPerDegree;
inline constexpr int kMapPictureHeight = (kMapNorth - kMapSouth) * kMapPixelsPerDegree;

// A y of the back end's frame (degrees south from 90 N) as a picture row.
inline constexpr int MapPictureY(int frameY)
{
    return (frameY - (90 - kMapNorth)) * kMapPixelsPerDegree;
}
