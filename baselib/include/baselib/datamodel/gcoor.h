// GCOOR: a geographic coordinate of two signed 32-bit words, longitude then
// latitude, in steps of 2^-23 degree (8388608 steps per degree).
#pragma once

#include <cstdint>

struct GCOOR
{
    // Where models and values start a coordinate: 250 degrees in both words,
    // outside every real position.
    static constexpr int32_t UNSET = 0x7D000000;

    int32_t Long = UNSET;
    int32_t Lat = UNSET;

    bool operator==(const GCOOR&) const = default;

    // UTM grid references (baselib/math/geodesy.h); false outside the UTM bands.
    bool GcoorToUtm(int& zone, char16_t& band, int& easting, int& northing) const;
    bool GcoorFromUtm(int zone, char16_t band, int easting, int northing);
};
