// Geodesy on the WGS84 ellipsoid: degrees and GCOOR units, earth-centred
// cartesian points, UTM grid references and a point-in-quadrilateral test.
//
// All computation is in double precision; results are stored as 32-bit
// integers (GCOOR units are 2^-23 degree, cartesian coordinates metres).
#pragma once

#include "baselib/datamodel/gcoor.h"

#include <cstdint>

inline constexpr double WGS84_SEMI_MAJOR_AXIS = 6378137.0;
inline constexpr double WGS84_FLATTENING = 1.0 / 298.257223563;
inline constexpr double WGS84_SEMI_MINOR_AXIS = (1.0 - WGS84_FLATTENING) * WGS84_SEMI_MAJOR_AXIS;
inline constexpr double WGS84_ECCENTRICITY_SQ =
    (WGS84_SEMI_MAJOR_AXIS * WGS84_SEMI_MAJOR_AXIS - WGS84_SEMI_MINOR_AXIS * WGS84_SEMI_MINOR_AXIS) /
    (WGS84_SEMI_MAJOR_AXIS * WGS84_SEMI_MAJOR_AXIS);
inline constexpr double WGS84_SECOND_ECCENTRICITY_SQ =
    (WGS84_SEMI_MAJOR_AXIS * WGS84_SEMI_MAJOR_AXIS - WGS84_SEMI_MINOR_AXIS * WGS84_SEMI_MINOR_AXIS) /
    (WGS84_SEMI_MINOR_AXIS * WGS84_SEMI_MINOR_AXIS);

double DegToRad(double degrees);
double RadToDeg(double radians);
// Degrees times 2^23, truncated toward zero; clamped to the 32-bit range.
int32_t DegreesToGcoorUnits(double degrees);
double GcoorUnitsToDegrees(int32_t units);

class GEODETIC_POINT;

// Earth-centred, earth-fixed coordinates in metres.
class ECEF_POINT
{
public:
    ECEF_POINT() = default;
    ECEF_POINT(int32_t x, int32_t y, int32_t z) : mX(x), mY(y), mZ(z) {}
    explicit ECEF_POINT(const GEODETIC_POINT& point);

    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }
    int32_t GetZ() const { return mZ; }

private:
    int32_t mX = 0, mY = 0, mZ = 0;
};

// Latitude and longitude in GCOOR units, altitude in metres above the ellipsoid.
class GEODETIC_POINT
{
public:
    GEODETIC_POINT() = default;
    explicit GEODETIC_POINT(const GCOOR& coor) : mLatitude(coor.Lat), mLongitude(coor.Long) {}
    GEODETIC_POINT(double latitudeDegrees, double longitudeDegrees, int32_t altitude);
    explicit GEODETIC_POINT(const ECEF_POINT& point);

    int32_t GetLatitude() const { return mLatitude; }
    int32_t GetLongitude() const { return mLongitude; }
    int32_t GetAltitude() const { return mAltitude; }

private:
    int32_t mLatitude = 0, mLongitude = 0, mAltitude = 0;
};

// UTM (angles in radians, distances in metres).
double UtmCentralMeridian(int zone);
bool UtmIsLatitudeBand(char16_t letter);
bool UtmIsNorthernBand(char16_t letter);
// The band letter, or 'z' outside -80 to 84 degrees.
char16_t UtmLatitudeBandLetter(double latitudeDegrees);
double UtmArcLengthOfMeridian(double phi);
double UtmFootpointLatitude(double y);
void UtmMapLatLonToXY(double phi, double lambda, double lambda0, double& x, double& y);
void UtmMapXYToLatLon(double x, double y, double lambda0, double& phi, double& lambda);
// Both refuse a zone outside 1 to 60 and compute nothing then.
bool UtmLatLonToXY(double phi, double lambda, int zone, double& easting, double& northing);
bool UtmXYToLatLon(double easting, double northing, int zone, bool northern, double& phi, double& lambda);

// ex * py - ey * px >= 0, exactly.
bool IsLeftOrOn(int32_t ex, int32_t ey, int32_t px, int32_t py);

// A quadrilateral whose border runs corner 0, 2, 3, 1 counter-clockwise (y up).
struct QUAD_AREA
{
    struct POINT
    {
        int32_t x, y;
    };
    POINT corner[4];

    // Inside or on the border.
    bool Contains(POINT p) const;
};
