/*
 * Translates between ISO 3166 country codes and three-letter navigation codes. Codes are packed
 * into integers at five bits a letter and looked up in two tables that are built, sorted and
 * checked at compile time from one list of countries. A lookup empties the caller's buffer, packs
 * the input, finds the row and unpacks the answer, so an unknown code leaves an empty string. The
 * CSTRING overloads run the buffer versions on a small local array. Thin wrappers for loading
 * Windows libraries and for the last error complete it.
 */
#include "baselib/country_code_mapper/country_code_ako_to_iso3166.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "win32/libloaderapi.h"
#include "win32/winerror.h"

#include "baselib/debugtools/assert.h"

namespace
{

// One row of the source list. Each navigation code must be unique, and so must each ISO code, or
// the static_asserts below stop the build. A code can still mean different countries in the two
// systems: "BRN" is Brunei in ISO but Bahrain as a navigation code.
struct COUNTRY
{
    const char* alpha2;
    const char* alpha3;
    const char* nav;
};

// One row per ISO 3166 country; where the navigation software has no code of
// its own the country keeps its alpha-3 code.
constexpr COUNTRY kCountries[] = {
    {"AF", "AFG", "AFG"}, {"AX", "ALA", "ALA"}, {"AL", "ALB", "ALB"}, {"DZ", "DZA", "ALG"},
    {"AS", "ASM", "ASA"}, {"AD", "AND", "AND"}, {"AO", "AGO", "ANG"}, {"AI", "AIA", "AIA"},
    {"AQ", "ATA", "ATA"}, {"AG", "ATG", "ANT"}, {"AR", "ARG", "ARG"}, {"AM", "ARM", "ARM"},
    {"AW", "ABW", "ARU"}, {"AU", "AUS", "AUS"}, {"AT", "AUT", "AUT"}, {"AZ", "AZE", "AZE"},
    {"BS", "BHS", "BAH"}, {"BH", "BHR", "BRN"}, {"BD", "BGD", "BAN"}, {"BB", "BRB", "BAR"},
    {"BY", "BLR", "BLR"}, {"BE", "BEL", "BEL"}, {"BZ", "BLZ", "BIZ"}, {"BJ", "BEN", "BEN"},
    {"BM", "BMU", "BER"}, {"BT", "BTN", "BHU"}, {"BO", "BOL", "BOL"}, {"BQ", "BES", "BES"},
    {"BA", "BIH", "BIH"}, {"BW", "BWA", "BOT"}, {"BV", "BVT", "BVT"}, {"BR", "BRA", "BRA"},
    {"IO", "IOT", "IOT"}, {"BN", "BRN", "BRU"}, {"BG", "BGR", "BUL"}, {"BF", "BFA", "BUR"},
    {"BI", "BDI", "BDI"}, {"CV", "CPV", "CPV"}, {"KH", "KHM", "CAM"}, {"CM", "CMR", "CMR"},
    {"CA", "CAN", "CAN"}, {"KY", "CYM", "CAY"}, {"CF", "CAF", "CAF"}, {"TD", "TCD", "CHA"},
    {"CL", "CHL", "CHI"}, {"CN", "CHN", "CHN"}, {"CX", "CXR", "CXR"}, {"CC", "CCK", "CCK"},
    {"CO", "COL", "COL"}, {"KM", "COM", "COM"}, {"CG", "COG", "CGO"}, {"CD", "COD", "COD"},
    {"CK", "COK", "COK"}, {"CR", "CRI", "CRC"}, {"CI", "CIV", "CIV"}, {"HR", "HRV", "CRO"},
    {"CU", "CUB", "CUB"}, {"CW", "CUW", "CUW"}, {"CY", "CYP", "CYP"}, {"CZ", "CZE", "CZE"},
    {"DK", "DNK", "DEN"}, {"DJ", "DJI", "DJI"}, {"DM", "DMA", "DMA"}, {"DO", "DOM", "DOM"},
    {"EC", "ECU", "ECU"}, {"EG", "EGY", "EGY"}, {"SV", "SLV", "ESA"}, {"GQ", "GNQ", "GEQ"},
    {"ER", "ERI", "ERI"}, {"EE", "EST", "EST"}, {"SZ", "SWZ", "SWZ"}, {"ET", "ETH", "ETH"},
    {"FK", "FLK", "FLK"}, {"FO", "FRO", "FRO"}, {"FJ", "FJI", "FIJ"}, {"FI", "FIN", "FIN"},
    {"FR", "FRA", "FRA"}, {"GF", "GUF", "GUF"}, {"PF", "PYF", "PYF"}, {"TF", "ATF", "ATF"},
    {"GA", "GAB", "GAB"}, {"GM", "GMB", "GAM"}, {"GE", "GEO", "GEO"}, {"DE", "DEU", "GER"},
    {"GH", "GHA", "GHA"}, {"GI", "GIB", "GIB"}, {"GR", "GRC", "GRE"}, {"GL", "GRL", "GRL"},
    {"GD", "GRD", "GRN"}, {"GP", "GLP", "GLP"}, {"GU", "GUM", "GUM"}, {"GT", "GTM", "GUA"},
    {"GG", "GGY", "GGY"}, {"GN", "GIN", "GUI"}, {"GW", "GNB", "GBS"}, {"GY", "GUY", "GUY"},
    {"HT", "HTI", "HAI"}, {"HM", "HMD", "HMD"}, {"VA", "VAT", "VAT"}, {"HN", "HND", "HON"},
    {"HK", "HKG", "HKG"}, {"HU", "HUN", "HUN"}, {"IS", "ISL", "ISL"}, {"IN", "IND", "IND"},
    {"ID", "IDN", "INA"}, {"IR", "IRN", "IRI"}, {"IQ", "IRQ", "IRQ"}, {"IE", "IRL", "IRL"},
    {"IM", "IMN", "IMN"}, {"IL", "ISR", "ISR"}, {"IT", "ITA", "ITA"}, {"JM", "JAM", "JAM"},
    {"JP", "JPN", "JPN"}, {"JE", "JEY", "JEY"}, {"JO", "JOR", "JOR"}, {"KZ", "KAZ", "KAZ"},
    {"KE", "KEN", "KEN"}, {"KI", "KIR", "KIR"}, {"KP", "PRK", "PRK"}, {"KR", "KOR", "KOR"},
    {"KW", "KWT", "KUW"}, {"KG", "KGZ", "KGZ"}, {"LA", "LAO", "LAO"}, {"LV", "LVA", "LAT"},
    {"LB", "LBN", "LBN"}, {"LS", "LSO", "LES"}, {"LR", "LBR", "LBR"}, {"LY", "LBY", "LBA"},
    {"LI", "LIE", "LIE"}, {"LT", "LTU", "LTU"}, {"LU", "LUX", "LUX"}, {"MO", "MAC", "MAC"},
    {"MG", "MDG", "MAD"}, {"MW", "MWI", "MAW"}, {"MY", "MYS", "MAS"}, {"MV", "MDV", "MDV"},
    {"ML", "MLI", "MLI"}, {"MT", "MLT", "MLT"}, {"MH", "MHL", "MHL"}, {"MQ", "MTQ", "MTQ"},
    {"MR", "MRT", "MTN"}, {"MU", "MUS", "MRI"}, {"YT", "MYT", "MYT"}, {"MX", "MEX", "MEX"},
    {"FM", "FSM", "FSM"}, {"MD", "MDA", "MDA"}, {"MC", "MCO", "MON"}, {"MN", "MNG", "MGL"},
    {"ME", "MNE", "MNE"}, {"MS", "MSR", "MSR"}, {"MA", "MAR", "MAR"}, {"MZ", "MOZ", "MOZ"},
    {"MM", "MMR", "MYA"}, {"NA", "NAM", "NAM"}, {"NR", "NRU", "NRU"}, {"NP", "NPL", "NEP"},
    {"NL", "NLD", "NED"}, {"NC", "NCL", "NCL"}, {"NZ", "NZL", "NZL"}, {"NI", "NIC", "NCA"},
    {"NE", "NER", "NIG"}, {"NG", "NGA", "NGR"}, {"NU", "NIU", "NIU"}, {"NF", "NFK", "NFK"},
    {"MK", "MKD", "MKD"}, {"MP", "MNP", "MNP"}, {"NO", "NOR", "NOR"}, {"OM", "OMN", "OMA"},
    {"PK", "PAK", "PAK"}, {"PW", "PLW", "PLW"}, {"PS", "PSE", "PLE"}, {"PA", "PAN", "PAN"},
    {"PG", "PNG", "PNG"}, {"PY", "PRY", "PAR"}, {"PE", "PER", "PER"}, {"PH", "PHL", "PHI"},
    {"PN", "PCN", "PCN"}, {"PL", "POL", "POL"}, {"PT", "PRT", "POR"}, {"PR", "PRI", "PUR"},
    {"QA", "QAT", "QAT"}, {"RE", "REU", "REU"}, {"RO", "ROU", "ROU"}, {"RU", "RUS", "RUS"},
    {"RW", "RWA", "RWA"}, {"BL", "BLM", "BLM"}, {"SH", "SHN", "SHN"}, {"KN", "KNA", "SKN"},
    {"LC", "LCA", "LCA"}, {"MF", "MAF", "MAF"}, {"PM", "SPM", "SPM"}, {"VC", "VCT", "VIN"},
    {"WS", "WSM", "SAM"}, {"SM", "SMR", "SMR"}, {"ST", "STP", "STP"}, {"SA", "SAU", "KSA"},
    {"SN", "SEN", "SEN"}, {"RS", "SRB", "SRB"}, {"SC", "SYC", "SEY"}, {"SL", "SLE", "SLE"},
    {"SG", "SGP", "SGP"}, {"SX", "SXM", "SXM"}, {"SK", "SVK", "SVK"}, {"SI", "SVN", "SLO"},
    {"SB", "SLB", "SOL"}, {"SO", "SOM", "SOM"}, {"ZA", "ZAF", "RSA"}, {"GS", "SGS", "SGS"},
    {"SS", "SSD", "SSD"}, {"ES", "ESP", "ESP"}, {"LK", "LKA", "SRI"}, {"SD", "SDN", "SUD"},
    {"SR", "SUR", "SUR"}, {"SJ", "SJM", "SJM"}, {"SE", "SWE", "SWE"}, {"CH", "CHE", "SUI"},
    {"SY", "SYR", "SYR"}, {"TW", "TWN", "TPE"}, {"TJ", "TJK", "TJK"}, {"TZ", "TZA", "TAN"},
    {"TH", "THA", "THA"}, {"TL", "TLS", "TLS"}, {"TG", "TGO", "TOG"}, {"TK", "TKL", "TKL"},
    {"TO", "TON", "TGA"}, {"TT", "TTO", "TTO"}, {"TN", "TUN", "TUN"}, {"TR", "TUR", "TUR"},
    {"TM", "TKM", "TKM"}, {"TC", "TCA", "TCA"}, {"TV", "TUV", "TUV"}, {"UG", "UGA", "UGA"},
    {"UA", "UKR", "UKR"}, {"AE", "ARE", "UAE"}, {"GB", "GBR", "GBR"}, {"US", "USA", "USA"},
    {"UM", "UMI", "UMI"}, {"UY", "URY", "URU"}, {"UZ", "UZB", "UZB"}, {"VU", "VUT", "VAN"},
    {"VE", "VEN", "VEN"}, {"VN", "VNM", "VIE"}, {"VG", "VGB", "IVB"}, {"VI", "VIR", "ISV"},
    {"WF", "WLF", "WLF"}, {"EH", "ESH", "ESH"}, {"YE", "YEM", "YEM"}, {"ZM", "ZMB", "ZAM"},
    {"ZW", "ZWE", "ZIM"},
};
constexpr size_t kCountryCount = std::size(kCountries);

// Keeps the low five bits of each letter, so A is 1, Z is 26 and case makes no difference. "DE"
// gives 4 * 32 + 5 = 133 and "DEU" gives 133 * 32 + 21 = 4277.
constexpr uint32_t Pack(const char* text)
{
    uint32_t code = 0;
    for (; *text; ++text)
        code = (code << 5) | (static_cast<unsigned char>(*text) & 0x1F);
    return code;
}

// One table can hold both ISO lengths because their ranges do not meet: two letters reach at most
// 858 ("ZZ"), three letters start at 1057 ("AAA"). The largest, 27482 for "ZZZ", fits 16 bits.
struct ISO_ENTRY
{
    uint16_t iso;
    uint16_t nav;
};

// The row for the way back, which carries both ISO codes so that one search can answer either
// variant.
struct NAV_ENTRY
{
    uint16_t nav;
    uint16_t alpha2;
    uint16_t alpha3;
};

// Every alpha-2 and alpha-3 code with its navigation code, ascending.
constexpr auto kIsoTable = []
{
    std::array<ISO_ENTRY, 2 * kCountryCount> table{};
    for (size_t i = 0; i < kCountryCount; ++i)
    {
        // Each country fills two neighbouring slots, alpha-2 at 2i and alpha-3 at 2i + 1, both
        // leading to the same navigation code.
        table[2 * i] = {uint16_t(Pack(kCountries[i].alpha2)), uint16_t(Pack(kCountries[i].nav))};
        table[2 * i + 1] = {uint16_t(Pack(kCountries[i].alpha3)), uint16_t(Pack(kCountries[i].nav))};
    }
    // IsoToNavCode searches by halving, which works just on a table sorted by iso.
    std::sort(table.begin(), table.end(),
              [](const ISO_ENTRY& a, const ISO_ENTRY& b) { return a.iso < b.iso; });
    return table;
}();

// Every navigation code with its two ISO codes, ascending.
constexpr auto kNavTable = []
{
    std::array<NAV_ENTRY, kCountryCount> table{};
    for (size_t i = 0; i < kCountryCount; ++i)
        table[i] = {uint16_t(Pack(kCountries[i].nav)), uint16_t(Pack(kCountries[i].alpha2)),
                    uint16_t(Pack(kCountries[i].alpha3))};
    // Sorted by nav for the binary search in NavCodeToIso; searches by an ISO code have to walk
    // this table instead.
    std::sort(table.begin(), table.end(),
              [](const NAV_ENTRY& a, const NAV_ENTRY& b) { return a.nav < b.nav; });
    return table;
}();

// Equal neighbours fail as well, so one pass proves both that the table is sorted and that no key
// occurs twice.
template <class TABLE>
constexpr bool StrictlyAscending(const TABLE& table, uint16_t (*key)(const typename TABLE::value_type&))
{
    for (size_t i = 1; i < table.size(); ++i)
        if (key(table[i - 1]) >= key(table[i]))
            return false;
    return true;
}
static_assert(StrictlyAscending(kIsoTable, [](const ISO_ENTRY& e) { return e.iso; }), "ISO codes repeat");
// With a repeated navigation code the way back to ISO would be ambiguous, so a new country row
// that reuses one does not compile.
static_assert(StrictlyAscending(kNavTable, [](const NAV_ENTRY& e) { return e.nav; }),
              "navigation codes repeat");

// Unpacks into a buffer that always ends terminated.
bool WriteCode(uint32_t packed, char* out, size_t size)
{
    // 32 bits hold at most seven five-bit groups, so eight bytes fit any code and its zero.
    char code[8];
    UnpackCode(packed, code, sizeof code);
    // The size must be at least 1, or size - 1 would wrap; the callers check this. A short buffer
    // gets a cut code and still true: size 3 turns "DEU" into "DE".
    size_t length = std::min(std::strlen(code), size - 1);
    std::memcpy(out, code, length);
    out[length] = 0;
    return true;
}

} // namespace

uint32_t PackCode(const char* text)
{
    // Null packs to 0, a value no country has, so the lookups treat it as an unknown code.
    return text ? Pack(text) : 0;
}

uint32_t PackNavCode(const char* text)
{
    if (!text)
        return 0;
    // One leading underscore is dropped: "_GER" packs like "GER".
    if (*text == '_')
        ++text;
    unsigned char first = static_cast<unsigned char>(*text);
    // '[' comes right after 'Z', so a code starting with a capital is packed as a whole. An empty
    // text goes this way too and gives 0.
    if (first < '[')
        return Pack(text);
    // A lower-case first letter is a short form and the rest is ignored, so "u" and "usa" both
    // mean USA. Letters not listed give 0, which the lookup rejects: "ger" fails while "GER"
    // works.
    switch (first)
    {
    case 'a':
        return Pack("AUS");
    case 'c':
        return Pack("CAN");
    case 'i':
        return Pack("IND");
    case 'k':
        return Pack("CHN");
    case 'n':
        return Pack("NZL");
    case 'r':
        return Pack("ARG");
    case 'u':
        return Pack("USA");
    default:
        return 0;
    }
}

void UnpackCode(uint32_t packed, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    int groups = 0;
    // Counts the groups up to the highest one in use, which is the number of letters; 0 has none
    // and unpacks to an empty string.
    for (uint32_t v = packed; v; v >>= 5)
        ++groups;
    size_t written = 0;
    // The first letter sits in the highest group, so it runs downwards. 4277 gives 4, 5 and 21,
    // and setting 0x40 turns them into "D", "E" and "U".
    for (int k = groups - 1; k >= 0 && written < size; --k)
        out[written++] = char(((packed >> (5 * k)) & 0x1F) | 0x40);
    // A buffer filled to its last byte gets no zero: three letters need a size of 4. WriteCode
    // avoids this by unpacking into its own larger array.
    if (written < size)
        out[written] = 0;
}

bool IsoToNavCode(const char* iso, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    // Emptied first so that a failed lookup leaves "". The input is read after this, so iso must
    // not be the same buffer as out.
    out[0] = 0;
    uint32_t code = PackCode(iso);
    auto it = std::lower_bound(kIsoTable.begin(), kIsoTable.end(), code,
                               [](const ISO_ENTRY& e, uint32_t value) { return e.iso < value; });
    // lower_bound stops at the first entry not below code. For an unknown code that is the next
    // larger entry or the end, so both have to be ruled out.
    if (!ASSERT(it != kIsoTable.end() && it->iso == code))
        return false;
    return WriteCode(it->nav, out, size);
}

bool NavCodeToIso(const char* nav, int variant, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = 0;
    // Goes through PackNavCode, so the short forms and the leading underscore are understood here
    // but not in the ISO lookups.
    uint32_t code = PackNavCode(nav);
    auto it = std::lower_bound(kNavTable.begin(), kNavTable.end(), code,
                               [](const NAV_ENTRY& e, uint32_t value) { return e.nav < value; });
    if (!ASSERT(it != kNavTable.end() && it->nav == code))
        return false;
    // Variant 0 asks for the two-letter code, any other value for the three-letter one: "GER"
    // gives "DE" or "DEU".
    return WriteCode(variant == 0 ? it->alpha2 : it->alpha3, out, size);
}

void IsoAlpha3ToAlpha2(const char* iso, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    uint32_t code = PackCode(iso);
    // The table is in navigation code order, so an alpha-3 code is found by walking it. An unknown
    // code leaves out empty and raises no assertion, unlike IsoToNavCode.
    for (const NAV_ENTRY& e : kNavTable)
        if (e.alpha3 == code)
        {
            WriteCode(e.alpha2, out, size);
            return;
        }
}

void IsoAlpha2ToAlpha3(const char* iso, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    uint32_t code = PackCode(iso);
    // A walk here too, as alpha2 is not the sort key. Three-letter input matches nothing, since
    // its packed value is above that of any two-letter code.
    for (const NAV_ENTRY& e : kNavTable)
        if (e.alpha2 == code)
        {
            WriteCode(e.alpha3, out, size);
            return;
        }
}

HMODULE LoadDynamicLibrary(const char16_t* path)
{
    // Null on failure, with the reason left for LastErrorText. Windows counts loads, so each
    // successful one needs its own FreeDynamicLibrary.
    return LoadLibraryW(path);
}

void* GetLibraryProc(HMODULE module, const char* name)
{
    // Null when the module exports no such name. The address must not be used once the module has
    // been unloaded.
    return GetProcAddress(module, name);
}

BOOL FreeDynamicLibrary(HMODULE module)
{
    return FreeLibrary(module);
}

namespace
{

// Runs a buffer version of a lookup and moves its result into out, which is replaced on failure
// too.
template <class CALL> bool ToString(CSTRING& out, CALL call)
{
    char code[4]; // three letters and a zero
    bool ok = call(code, sizeof code);
    // After a failure code[0] is read, so the call must have set it; the lookups do so before
    // anything can fail, as the size here is never 0.
    out = ok || code[0] ? CSTRING(code) : CSTRING();
    return ok;
}

} // namespace

bool IsoToNavCode(const char* iso, CSTRING& out)
{
    // The buffer and size arguments select the char overload, so this does not call itself.
    return ToString(out, [&](char* code, size_t size) { return IsoToNavCode(iso, code, size); });
}

bool NavCodeToIso(const char* nav, int variant, CSTRING& out)
{
    return ToString(out, [&](char* code, size_t size) { return NavCodeToIso(nav, variant, code, size); });
}

void IsoAlpha3ToAlpha2(const char* iso, CSTRING& out)
{
    ToString(out,
             [&](char* code, size_t size)
             {
                 IsoAlpha3ToAlpha2(iso, code, size);
                 // The buffer version reports no result, so true is returned for it; an unknown
                 // code shows as an empty out.
                 return true;
             });
}

void IsoAlpha2ToAlpha3(const char* iso, CSTRING& out)
{
    ToString(out,
             [&](char* code, size_t size)
             {
                 IsoAlpha2ToAlpha3(iso, code, size);
                 return true;
             });
}

void LastErrorText(CSTRING& out)
{
    // Call it right after the failing function, because later Windows calls may replace the
    // thread's error code. The code is fetched before Format runs.
    out = Format("GetLastError = %d", int(GetLastError()));
}
