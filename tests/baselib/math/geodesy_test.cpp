/*
 * Checks conversions between GCOOR angles, UTM grid values and earth-centred coordinates, plus a
 * containment test for quadrilaterals. A GCOOR angle has 2^23 = 8388608 units to a degree. Helpers
 * build coordinates from degrees and collect the several UTM outputs in one struct, and the tests
 * cover known points, zone exceptions, rejected input and round trips.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/math/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Longitude comes first here, whereas GEODETIC_POINT takes latitude first. 180 degrees is
// 1509949440 units and still fits 32 bits.
GCOOR Degrees(double longitude, double latitude)
{
    GCOOR c;
    c.Long = DegreesToGcoorUnits(longitude);
    c.Lat = DegreesToGcoorUnits(latitude);
    return c;
}

struct UTM
{
    bool ok;
    int zone;
    char16_t band;
    int easting, northing;
};

UTM ToUtm(double longitude, double latitude)
{
    UTM u{};
    u.ok = Degrees(longitude, latitude).GcoorToUtm(u.zone, u.band, u.easting, u.northing);
    return u;
}
} // namespace

TEST(GeodesyTest, ZonesAndBands)
{
    // Zones are 6 degrees wide from -180, so longitude 0 lies in 31, and +180 wraps round to zone
    // 1. Two rows are exceptions to that rule: (3, 60) belongs to 32 instead of 31, and (10, 78)
    // to 33 instead of 32.
    const struct
    {
        double longitude, latitude;
        int zone;
        char16_t band;
    } cases[] = {
        {0.0, 0.0, 31, u'N'},   {3.0, -0.5, 31, u'M'},   {180.0, 10.0, 1, u'P'},  {3.0, 60.0, 32, u'V'},
        {10.0, 78.0, 33, u'X'}, {5.0, 75.0, 31, u'X'},   {25.0, 80.0, 35, u'X'},  {40.0, 73.0, 37, u'X'},
        {0.0, -80.0, 31, u'C'}, {-177.0, 40.0, 1, u'T'}, {179.9, 83.9, 60, u'X'}, {13.4, 52.5, 33, u'U'},
    };
    for (const auto& c : cases)
    {
        const UTM u = ToUtm(c.longitude, c.latitude);
        EXPECT_TRUE(u.ok) << c.longitude << "," << c.latitude;
        EXPECT_EQ(u.zone, c.zone) << c.longitude << "," << c.latitude;
        EXPECT_EQ(u.band, c.band) << c.longitude << "," << c.latitude;
    }
}

TEST(GeodesyTest, GridValuesAtTheOriginAndTheCentralMeridian)
{
    const UTM origin = ToUtm(0.0, 0.0);
    EXPECT_EQ(origin.northing, 0);
    // Zone 31 is centred on 3 degrees east, where easting is 500000; the origin lies about 334 km
    // west of that.
    EXPECT_LT(origin.easting, 500000);
    EXPECT_GT(origin.easting, 160000);

    const UTM south = ToUtm(3.0, -0.5);
    EXPECT_EQ(south.easting, 500000);
    // South of the equator, northing counts down from 10000000, and half a degree is roughly 55
    // km.
    EXPECT_LT(south.northing, 10000000);
    EXPECT_GT(south.northing, 9940000);
}

TEST(GeodesyTest, OutsideTheBandsFails)
{
    // The upper limit is exclusive: 83.9 is accepted above but 84.0 is not. On failure the band is
    // 'z' and both grid values are zero.
    const UTM north = ToUtm(10.0, 84.0);
    EXPECT_FALSE(north.ok);
    EXPECT_EQ(north.band, u'z');
    EXPECT_EQ(north.easting, 0);
    EXPECT_EQ(north.northing, 0);
    EXPECT_FALSE(ToUtm(10.0, -80.5).ok);

    double e = 0, n = 0;
    // Valid zones run from 1 to 60, so these are the values just outside.
    EXPECT_FALSE(UtmLatLonToXY(0.0, 0.0, 0, e, n));
    EXPECT_FALSE(UtmLatLonToXY(0.0, 0.0, 61, e, n));
}

TEST(GeodesyTest, BandLettersFromUtm)
{
    GCOOR c = Degrees(1.0, 1.0);
    const GCOOR before = c;
    for (char16_t bad : {u'I', u'O', u'A', u'B', u'Y', u'Z'})
    {
        EXPECT_FALSE(c.GcoorFromUtm(31, bad, 500000, 100000)) << static_cast<int>(bad);
        // A rejected conversion must leave the target as it was.
        EXPECT_EQ(c, before);
    }
    EXPECT_FALSE(c.GcoorFromUtm(0, u'N', 500000, 100000));
    // Lower-case letters are accepted too. Easting 500000 with northing 0 is the point where the
    // central meridian meets the equator.
    ASSERT_TRUE(c.GcoorFromUtm(31, u'n', 500000, 0));
    EXPECT_EQ(c.Lat, 0);
    EXPECT_EQ(c.Long, DegreesToGcoorUnits(3.0));
}

TEST(GeodesyTest, UtmRoundTripStaysWithinAMetre)
{
    ASSERTION_CAPTURE capture;
    // One metre of latitude is about 75 units; longitude units shrink with cos(latitude).
    for (double latitude = -79.5; latitude < 84.0; latitude += 7.3)
        for (double longitude = -179.5; longitude < 180.0; longitude += 11.7)
        {
            const GCOOR start = Degrees(longitude, latitude);
            int zone = 0, easting = 0, northing = 0;
            char16_t band = 0;
            // Stops at the first failure, since the outputs would otherwise feed the way back.
            ASSERT_TRUE(start.GcoorToUtm(zone, band, easting, northing));
            GCOOR back;
            ASSERT_TRUE(back.GcoorFromUtm(zone, band, easting, northing));
            const double metresLat = std::abs(back.Lat - start.Lat) / 8388608.0 * 111320.0;
            // 111320 metres is a degree of longitude at the equator; the cosine narrows it to the
            // actual latitude.
            const double metresLong = std::abs(back.Long - start.Long) / 8388608.0 * 111320.0 *
                                      std::cos(latitude * 3.141592653589793 / 180.0);
            EXPECT_LT(metresLat, 1.0) << longitude << "," << latitude;
            EXPECT_LT(metresLong, 1.0) << longitude << "," << latitude;
        }
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(GeodesyTest, EarthCentredBothWays)
{
    const ECEF_POINT origin{GEODETIC_POINT(0.0, 0.0, 0)};
    EXPECT_EQ(origin.GetX(), 6378137);
    EXPECT_EQ(origin.GetY(), 0);
    EXPECT_EQ(origin.GetZ(), 0);
    // At the pole the distance from the centre is the semi-minor axis, about 21 km less than at
    // the equator.
    const ECEF_POINT pole{GEODETIC_POINT(90.0, 0.0, 0)};
    EXPECT_EQ(pole.GetX(), 0);
    EXPECT_EQ(pole.GetY(), 0);
    EXPECT_EQ(pole.GetZ(), 6356752);

    const GEODETIC_POINT back{ECEF_POINT(6378137, 0, 0)};
    EXPECT_EQ(back.GetLatitude(), 0);
    EXPECT_EQ(back.GetLongitude(), 0);
    EXPECT_EQ(back.GetAltitude(), 0);

    const GEODETIC_POINT somewhere(48.137, 11.575, 520);
    // The way back goes through stored earth-centred coordinates, so it is compared with
    // tolerances instead of exactly.
    const GEODETIC_POINT again{ECEF_POINT(somewhere)};
    EXPECT_NEAR(again.GetLatitude(), somewhere.GetLatitude(), 100);
    EXPECT_NEAR(again.GetLongitude(), somewhere.GetLongitude(), 100);
    EXPECT_NEAR(again.GetAltitude(), 520, 1);
}

TEST(GeodesyTest, UnitConversions)
{
    EXPECT_EQ(DegreesToGcoorUnits(-0.5), -4194304);
    // Out-of-range degrees are clamped; a wrapped result would be a believable but wrong angle.
    EXPECT_EQ(DegreesToGcoorUnits(1e9), INT32_MAX);
    EXPECT_DOUBLE_EQ(GcoorUnitsToDegrees(8388608), 1.0);
    EXPECT_DOUBLE_EQ(RadToDeg(DegToRad(30.0)), 30.0);
    // The three constants depend on each other: the second eccentricity squared is e2 / (1 - e2),
    // here 0.00669438 / 0.99330562.
    EXPECT_NEAR(WGS84_SEMI_MINOR_AXIS, 6356752.314245, 1e-6);
    EXPECT_NEAR(WGS84_ECCENTRICITY_SQ, 0.00669437999014, 1e-14);
    EXPECT_NEAR(WGS84_SECOND_ECCENTRICITY_SQ, 0.00673949674228, 1e-14);
}

TEST(GeodesyTest, QuadAreaCornersBordersAndOutside)
{
    // Corners 0, 2, 3, 1 run counter-clockwise.
    const QUAD_AREA quad{{{0, 0}, {0, 10}, {10, 0}, {10, 10}}};
    // Points on an edge or corner count as inside, so neighbouring areas share their borders.
    const struct
    {
        QUAD_AREA::POINT p;
        bool inside;
    } cases[] = {{{0, 0}, true},   {{10, 10}, true}, {{5, 0}, true},    {{0, 5}, true},  {{5, 5}, true},
                 {{-1, 5}, false}, {{5, 11}, false}, {{11, 11}, false}, {{5, -1}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(quad.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    // At the largest x, the sign of the last argument alone decides the answer.
    EXPECT_TRUE(IsLeftOrOn(INT32_MAX, 0, INT32_MAX, 1));
    EXPECT_FALSE(IsLeftOrOn(INT32_MAX, 0, INT32_MAX, -1));
}
