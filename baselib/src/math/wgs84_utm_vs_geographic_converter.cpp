/*
 * Projects latitude and longitude to UTM eastings and northings and back by series expansion. The
 * outer pair, UtmLatLonToXY and UtmXYToLatLon, checks the zone and applies scale and offsets; the
 * inner pair evaluates power series around the zone's central meridian. Both directions share one
 * set of ellipsoid constants, so a change to these affects both. Angles are in radians, except for
 * the latitude passed to UtmLatitudeBandLetter, and lengths are in metres.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/math/geodesy.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kScale = 0.9996;
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthing = 10000000.0;

// The converter's own ellipsoid (b rounded to the millimetre) and the series
// coefficients that follow from it, made on first use.
struct UTM_CONSTANTS
{
    double a = 6378137.0;
    double b = 6356752.314;
    double n, alpha, beta, gamma, delta, epsilon;
    double betaF, gammaF, deltaF, epsilonF;
    double a2, b2, ep2;

    UTM_CONSTANTS()
    {
        // n is about 0.00168, so its powers shrink quickly and the series below can stop at the
        // fifth.
        n = (a - b) / (a + b);
        const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
        // alpha is the mean radius that turns an angle into meridian length; the plain names serve
        // latitude to length, those ending in F the way back.
        alpha = (a + b) / 2.0 * (1.0 + n2 / 4.0 + n4 / 64.0);
        beta = -3.0 * n / 2.0 + 9.0 * n3 / 16.0 - 3.0 * n5 / 32.0;
        gamma = 15.0 * n2 / 16.0 - 15.0 * n4 / 32.0;
        delta = -35.0 * n3 / 48.0 + 105.0 * n5 / 256.0;
        epsilon = 315.0 * n4 / 512.0;
        betaF = 3.0 * n / 2.0 - 27.0 * n3 / 32.0 + 269.0 * n5 / 512.0;
        gammaF = 21.0 * n2 / 16.0 - 55.0 * n4 / 32.0;
        deltaF = 151.0 * n3 / 96.0 - 417.0 * n5 / 128.0;
        epsilonF = 1097.0 * n4 / 512.0;
        a2 = a * a;
        b2 = b * b;
        ep2 = (a2 - b2) / b2;
    }
};

const UTM_CONSTANTS& Utm()
{
    // Built on the first call, so users running during static initialisation get finished values
    // too.
    static const UTM_CONSTANTS constants;
    return constants;
}

bool ValidZone(int zone)
{
    return zone >= 1 && zone <= 60;
}
} // namespace

double UtmCentralMeridian(int zone)
{
    // Zone 1 is centred on -177 degrees and each further zone lies 6 degrees east, so zone 32
    // gives 9.
    return (zone * 6.0 - 183.0) * kPi / 180.0;
}

bool UtmIsLatitudeBand(char16_t letter)
{
    return letter >= u'C' && letter <= u'X' && letter != u'I' && letter != u'O';
}

bool UtmIsNorthernBand(char16_t letter)
{
    // Meaningful only after UtmIsLatitudeBand has accepted the letter, since any later character
    // passes as well.
    return letter >= u'N';
}

char16_t UtmLatitudeBandLetter(double latitude)
{
    static const char16_t kBands[] = u"CDEFGHJKLMNPQRSTUVWX";
    // Written as a negated range so that NaN is turned away too. The lower case z cannot be
    // mistaken for a band.
    if (!(latitude >= -80.0 && latitude < 84.0))
        return u'z';
    // Bands are 8 degrees high from -80: latitude 50 gives 130 / 8, cut to 16, which is U.
    int index = static_cast<int>(std::floor((latitude + 80.0) / 8.0));
    if (index > 19)
        index = 19; // X spans 72 up to 84
    return kBands[index];
}

double UtmArcLengthOfMeridian(double phi)
{
    const UTM_CONSTANTS& u = Utm();
    // Signed distance from the equator along the meridian, so southern latitudes give negative
    // lengths.
    return u.alpha * (phi + u.beta * std::sin(2.0 * phi) + u.gamma * std::sin(4.0 * phi) +
                      u.delta * std::sin(6.0 * phi) + u.epsilon * std::sin(8.0 * phi));
}

double UtmFootpointLatitude(double y)
{
    const UTM_CONSTANTS& u = Utm();
    // First estimate from the mean radius; the sine terms correct it to the latitude whose
    // meridian length is y.
    const double yp = y / u.alpha;
    return yp + u.betaF * std::sin(2.0 * yp) + u.gammaF * std::sin(4.0 * yp) + u.deltaF * std::sin(6.0 * yp) +
           u.epsilonF * std::sin(8.0 * yp);
}

// Gives x and y relative to the central meridian and the equator, still without the scale factor
// and the offsets.
void UtmMapLatLonToXY(double phi, double lambda, double lambda0, double& x, double& y)
{
    const UTM_CONSTANTS& u = Utm();
    const double cf = std::cos(phi);
    const double nu2 = u.ep2 * cf * cf;
    const double N = u.a2 / (u.b * std::sqrt(1.0 + nu2));
    const double t = std::tan(phi);
    const double t2 = t * t;
    // The series run in powers of this difference, which must stay small: a regular zone reaches 3
    // degrees, about 0.052 radians, and the widened ones 6.
    const double l = lambda - lambda0;

    // The factors from l3 to l8 belong to the power of l in their number; odd ones feed x and even
    // ones y.
    const double l3 = 1.0 - t2 + nu2;
    const double l4 = 5.0 - t2 + 9.0 * nu2 + 4.0 * nu2 * nu2;
    const double l5 = 5.0 - 18.0 * t2 + t2 * t2 + 14.0 * nu2 - 58.0 * t2 * nu2;
    const double l6 = 61.0 - 58.0 * t2 + t2 * t2 + 270.0 * nu2 - 330.0 * t2 * nu2;
    const double l7 = 61.0 - 479.0 * t2 + 179.0 * t2 * t2 - t2 * t2 * t2;
    const double l8 = 1385.0 - 3111.0 * t2 + 543.0 * t2 * t2 - t2 * t2 * t2;

    // Only odd powers occur, so x is 0 on the central meridian and changes sign across it.
    x = N * cf * l + N / 6.0 * std::pow(cf, 3) * l3 * std::pow(l, 3) +
        N / 120.0 * std::pow(cf, 5) * l5 * std::pow(l, 5) +
        N / 5040.0 * std::pow(cf, 7) * l7 * std::pow(l, 7);
    // Starts from the length along the meridian and adds even powers, which are equal on both
    // sides of it.
    y = UtmArcLengthOfMeridian(phi) + t / 2.0 * N * std::pow(cf, 2) * std::pow(l, 2) +
        t / 24.0 * N * std::pow(cf, 4) * l4 * std::pow(l, 4) +
        t / 720.0 * N * std::pow(cf, 6) * l6 * std::pow(l, 6) +
        t / 40320.0 * N * std::pow(cf, 8) * l8 * std::pow(l, 8);
}

void UtmMapXYToLatLon(double x, double y, double lambda0, double& phi, double& lambda)
{
    const UTM_CONSTANTS& u = Utm();
    // Expands around the point on the central meridian with the same y, so x is the only small
    // quantity left.
    const double phif = UtmFootpointLatitude(y);
    const double cf = std::cos(phif);
    const double nu2 = u.ep2 * cf * cf;
    const double Nf = u.a2 / (u.b * std::sqrt(1.0 + nu2));
    const double t = std::tan(phif);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;

    // The odd factors divide by the cosine of the latitude and lose meaning close to the poles.
    const double f1 = 1.0 / (Nf * cf);
    const double f2 = t / (2.0 * std::pow(Nf, 2));
    const double f3 = 1.0 / (6.0 * std::pow(Nf, 3) * cf);
    const double f4 = t / (24.0 * std::pow(Nf, 4));
    const double f5 = 1.0 / (120.0 * std::pow(Nf, 5) * cf);
    const double f6 = t / (720.0 * std::pow(Nf, 6));
    const double f7 = 1.0 / (5040.0 * std::pow(Nf, 7) * cf);
    const double f8 = t / (40320.0 * std::pow(Nf, 8));

    const double p2 = -1.0 - nu2;
    const double p3 = -1.0 - 2.0 * t2 - nu2;
    const double p4 = 5.0 + 3.0 * t2 + 6.0 * nu2 - 6.0 * t2 * nu2 - 3.0 * nu2 * nu2 - 9.0 * t2 * nu2 * nu2;
    const double p5 = 5.0 + 28.0 * t2 + 24.0 * t4 + 6.0 * nu2 + 8.0 * t2 * nu2;
    const double p6 = -61.0 - 90.0 * t2 - 45.0 * t4 - 107.0 * nu2 + 162.0 * t2 * nu2;
    const double p7 = -61.0 - 662.0 * t2 - 1320.0 * t4 - 720.0 * t6;
    const double p8 = 1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6;

    // Mirrors the forward series: even powers of x correct the latitude, odd ones the longitude.
    phi = phif + f2 * p2 * x * x + f4 * p4 * std::pow(x, 4) + f6 * p6 * std::pow(x, 6) +
          f8 * p8 * std::pow(x, 8);
    lambda =
        lambda0 + f1 * x + f3 * p3 * std::pow(x, 3) + f5 * p5 * std::pow(x, 5) + f7 * p7 * std::pow(x, 7);
}

bool UtmLatLonToXY(double phi, double lambda, int zone, double& easting, double& northing)
{
    // On an invalid zone the outputs are left as they were.
    if (!ValidZone(zone))
        return false;
    const double Lat = RadToDeg(phi);
    ASSERT(Lat < 84 && Lat >= -80);
    double x = 0.0, y = 0.0;
    UtmMapLatLonToXY(phi, lambda, UtmCentralMeridian(zone), x, y);
    // The offset of 500000 keeps eastings positive west of the central meridian, where x is
    // negative.
    easting = x * kScale + kFalseEasting;
    northing = y * kScale;
    // South of the equator y is negative, so -1 becomes 9999999. The northing alone no longer
    // tells the hemisphere, which is why the way back needs it as an argument.
    if (northing < 0.0)
        northing += kFalseNorthing;
    return true;
}

bool UtmXYToLatLon(double easting, double northing, int zone, bool northern, double& phi, double& lambda)
{
    if (!ValidZone(zone))
        return false;
    // Undoes the forward steps in reverse order: first the offsets, then the scale. Eastings and
    // northings are not range-checked here; GcoorFromUtm checks the resulting degrees.
    const double x = (easting - kFalseEasting) / kScale;
    if (!northern)
        northing -= kFalseNorthing;
    const double y = northing / kScale;
    UtmMapXYToLatLon(x, y, UtmCentralMeridian(zone), phi, lambda);
    return true;
}
