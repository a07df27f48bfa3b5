/*
 * Converts positions between integer geographic units, earth-centred coordinates and UTM, and
 * tests whether a point lies in a four-cornered area. Angles are stored as int32_t with 2^23 units
 * to the degree, turned into double degrees and radians for the formulas, and clamped on the way
 * back. The UTM methods here choose the zone and band, round and check ranges, and leave the
 * projection itself to UtmLatLonToXY and UtmXYToLatLon.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/math/geodesy.h"
#include "baselib/text/wide_case.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
// 2^23, so 180 degrees is 1509949440 and values up to just under 256 degrees fit in int32_t.
constexpr double kUnitsPerDegree = 8388608.0;

// Truncation toward zero into 32 bits; values beyond the range are clamped
// (and NaN gives 0) where a plain conversion would be undefined.
int32_t ToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
} // namespace

double DegToRad(double degrees)
{
    return degrees * kPi / 180.0;
}

double RadToDeg(double radians)
{
    return radians * 180.0 / kPi;
}

int32_t DegreesToGcoorUnits(double degrees)
{
    // Fractions of a unit are cut towards zero here, unlike the rounding in GcoorFromUtm.
    return ToInt32(degrees * kUnitsPerDegree);
}

double GcoorUnitsToDegrees(int32_t units)
{
    return units / kUnitsPerDegree;
}

ECEF_POINT::ECEF_POINT(const GEODETIC_POINT& point)
{
    const double phi = DegToRad(GcoorUnitsToDegrees(point.GetLatitude()));
    const double lambda = DegToRad(GcoorUnitsToDegrees(point.GetLongitude()));
    const double h = point.GetAltitude();
    const double a = WGS84_SEMI_MAJOR_AXIS;
    const double b = WGS84_SEMI_MINOR_AXIS;
    const double sinPhi = std::sin(phi);
    // N is the distance from the surface to the polar axis along the ellipsoid's normal; at the
    // equator it equals a.
    const double N = a / std::sqrt(1.0 - WGS84_ECCENTRICITY_SQ * sinPhi * sinPhi);
    mX = ToInt32((N + h) * std::cos(phi) * std::cos(lambda) + 0.5);
    mY = ToInt32((N + h) * std::cos(phi) * std::sin(lambda) + 0.5);
    // The normal meets the polar axis away from the centre, so N is scaled by b * b / (a * a) for
    // the height above the equator plane.
    mZ = ToInt32((N * (b * b) / (a * a) + h) * sinPhi + 0.5);
}

GEODETIC_POINT::GEODETIC_POINT(double latitudeDegrees, double longitudeDegrees, int32_t altitude)
    : mLatitude(DegreesToGcoorUnits(latitudeDegrees)), mLongitude(DegreesToGcoorUnits(longitudeDegrees)),
      mAltitude(altitude)
{
}

// Bowring's formula, one evaluation.
GEODETIC_POINT::GEODETIC_POINT(const ECEF_POINT& point)
{
    const double a = WGS84_SEMI_MAJOR_AXIS;
    const double b = WGS84_SEMI_MINOR_AXIS;
    const double x = point.GetX(), y = point.GetY(), z = point.GetZ();
    const double p = std::sqrt(x * x + y * y);
    // theta is the auxiliary angle that stands in for the unknown latitude, which makes an
    // iteration unnecessary.
    const double theta = std::atan2(z * a, p * b);
    const double sinT = std::sin(theta), cosT = std::cos(theta);
    const double phi = std::atan2(z + WGS84_SECOND_ECCENTRICITY_SQ * b * sinT * sinT * sinT,
                                  p - WGS84_ECCENTRICITY_SQ * a * cosT * cosT * cosT);
    const double lambda = std::atan2(y, x);
    const double sinPhi = std::sin(phi);
    const double N = a / std::sqrt(1.0 - WGS84_ECCENTRICITY_SQ * sinPhi * sinPhi);
    const double h = p / std::cos(phi) - N;
    mLatitude = DegreesToGcoorUnits(RadToDeg(phi));
    mLongitude = DegreesToGcoorUnits(RadToDeg(lambda));
    mAltitude = ToInt32(h);
}

// Fills zone and band even when it returns false; easting and northing are then 0. False means a
// latitude outside the bands, from -80 up to but not including 84.
bool GCOOR::GcoorToUtm(int& zone, char16_t& band, int& easting, int& northing) const
{
    double Long = GcoorUnitsToDegrees(this->Long);
    const double Lat = GcoorUnitsToDegrees(this->Lat);
    ASSERT((Long >= -180.0) && (Lat >= -180.0) && (Long <= 180.0) && (Lat < 180.0));

    // For the asserted range k is 1 only at exactly 180 degrees, which wraps to -180 and so falls
    // in zone 1 rather than 61.
    const double k = std::trunc((Long + 180.0) / 360.0);
    const double L = Long + 180.0 - 360.0 * k - 180.0;

    // Zones are 6 degrees wide from -180: longitude 10 gives 190 / 6, cut to 31, and so zone 32.
    zone = static_cast<int>(std::trunc((L + 180.0) / 6.0)) + 1;
    // Two regions depart from the regular grid, here by widening zone 32 westwards and below by
    // leaving out zones 32, 34 and 36.
    if (Lat >= 56.0 && Lat < 64.0 && L >= 3.0 && L < 12.0)
        zone = 32;
    if (Lat >= 72.0 && Lat < 84.0)
    {
        if (L >= 0.0 && L < 9.0)
            zone = 31;
        else if (L >= 9.0 && L < 21.0)
            zone = 33;
        else if (L >= 21.0 && L < 33.0)
            zone = 35;
        else if (L >= 33.0 && L < 42.0)
            zone = 37;
    }
    band = UtmLatitudeBandLetter(Lat);
    easting = northing = 0;
    if (band == u'z')
        return false;

    double TempX = 0.0, TempY = 0.0;
    if (!UtmLatLonToXY(DegToRad(Lat), DegToRad(L), zone, TempX, TempY))
        return false;
    // clang-format off
    ASSERT((TempX >= 0.0) && (TempY >= 0.0 ));
    // clang-format on
    easting = ToInt32(TempX + 0.5);
    northing = ToInt32(TempY + 0.5);
    return true;
}

// The band serves only to tell the hemisphere. On failure the stored position is left unchanged.
bool GCOOR::GcoorFromUtm(int zone, char16_t band, int easting, int northing)
{
    band = ToUpperWide(band);
    if (!UtmIsLatitudeBand(band))
        return false;
    double phi = 0.0, lambda = 0.0;
    if (!UtmXYToLatLon(easting, northing, zone, UtmIsNorthernBand(band), phi, lambda))
        return false;
    const double lat = RadToDeg(phi);
    const double lon = RadToDeg(lambda);
    // An easting far from the centre of zone 1 or 60 can cross the 180 degree line; such results
    // are refused, not wrapped. The negated test refuses NaN too.
    if (!(lon >= -180.0 && lon < 180.0 && lat >= -90.0 && lat <= 90.0))
        return false;
    auto round = [](double degrees)
    {
        const double units = degrees * kUnitsPerDegree;
        // Rounds halves away from zero on both sides, so 10.6 gives 11 and -10.6 gives -11.
        return ToInt32(units + (units < 0.0 ? -0.5 : 0.5));
    };
    Long = round(lon);
    Lat = round(lat);
    return true;
}

bool IsLeftOrOn(int32_t ex, int32_t ey, int32_t px, int32_t py)
{
    // Sign of the cross product of edge and offset; zero means on the line. Each product is at
    // most 2^62 in size, so the difference fits in 64 bits.
    return int64_t(ex) * py - int64_t(ey) * px >= 0;
}

bool QUAD_AREA::Contains(POINT p) const
{
    // Edge vectors and offsets are 32-bit differences, wrapping as the words do.
    auto diff = [](int32_t a, int32_t b)
    { return static_cast<int32_t>(static_cast<uint32_t>(a) - uint32_t(b)); };
    auto edge = [&](const POINT& from, const POINT& to)
    { return IsLeftOrOn(diff(to.x, from.x), diff(to.y, from.y), diff(p.x, from.x), diff(p.y, from.y)); };
    // Walks the corners in the order 2, 3, 1, 0 and requires p to be left of or on each edge. The
    // area must be convex and run counterclockwise with y upwards, as (0,0), (10,0), (10,10),
    // (0,10) do; the reverse order fails for inner points. Points on the border count as inside.
    return edge(corner[2], corner[3]) && edge(corner[3], corner[1]) && edge(corner[1], corner[0]) &&
           edge(corner[0], corner[2]);
}
