/*
 * Turns a country code or a language key into an English country name, and tells whether the
 * working folder can be used. A lookup goes from UTF-16 through UTF-8 and lower case to a scan of
 * a constant table, and the name found goes back as UTF-16. The language key call cuts out its
 * country part and hands it to the country call. The remaining calls do no work and report
 * success.
 */
#include <unistd.h>

#include <cctype>
#include <string>

#include "backend/zevr_config.h"
#include "backend/zevr_shell.h"
#include "backend_text.h"

namespace
{

struct COUNTRY
{
    const char* alpha2;
    const char* alpha3;
    const char* name;
};

// The countries the service's regions name.
const COUNTRY kCountries[] = {
    {"AD", "AND", "Andorra"},        {"AL", "ALB", "Albania"},
    {"AT", "AUT", "Austria"},        {"BA", "BIH", "Bosnia and Herzegovina"},
    {"BE", "BEL", "Belgium"},        {"BG", "BGR", "Bulgaria"},
    {"BY", "BLR", "Belarus"},        {"CA", "CAN", "Canada"},
    {"CH", "CHE", "Switzerland"},    {"CY", "CYP", "Cyprus"},
    {"CZ", "CZE", "Czech Republic"}, {"DE", "DEU", "Germany"},
    {"DK", "DNK", "Denmark"},        {"EE", "EST", "Estonia"},
    {"ES", "ESP", "Spain"},          {"FI", "FIN", "Finland"},
    {"FR", "FRA", "France"},         {"GB", "GBR", "United Kingdom"},
    {"GR", "GRC", "Greece"},         {"HR", "HRV", "Croatia"},
    {"HU", "HUN", "Hungary"},        {"IE", "IRL", "Ireland"},
    {"IS", "ISL", "Iceland"},        {"IT", "ITA", "Italy"},
    {"LI", "LIE", "Liechtenstein"},  {"LT", "LTU", "Lithuania"},
    {"LU", "LUX", "Luxembourg"},     {"LV", "LVA", "Latvia"},
    {"MC", "MCO", "Monaco"},         {"MD", "MDA", "Moldova"},
    {"ME", "MNE", "Montenegro"},     {"MK", "MKD", "North Macedonia"},
    {"MT", "MLT", "Malta"},          {"NL", "NLD", "Netherlands"},
    {"NO", "NOR", "Norway"},         {"PL", "POL", "Poland"},
    {"PT", "PRT", "Portugal"},       {"RO", "ROU", "Romania"},
    {"RS", "SRB", "Serbia"},         {"RU", "RUS", "Russia"},
    {"SE", "SWE", "Sweden"},         {"SI", "SVN", "Slovenia"},
    {"SK", "SVK", "Slovakia"},       {"SM", "SMR", "San Marino"},
    {"TR", "TUR", "Turkey"},         {"UA", "UKR", "Ukraine"},
    {"US", "USA", "United States"},  {"VA", "VAT", "Vatican City"},
};

std::string Lower(const std::string& text)
{
    std::string out = text;
    // The cast keeps bytes above 127, as in UTF-8 letters, from reaching tolower as negative
    // values, which it does not accept.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One key serves all three columns in any case: "de", "DEU" and "germany" each find Germany. The
// result points into the constant table, so it stays valid and is not to be freed; null means no
// match.
const COUNTRY* FindCountry(const std::string& code)
{
    const std::string key = Lower(code);
    if (key.empty())
        return nullptr;
    for (const COUNTRY& country : kCountries)
        if (key == Lower(country.alpha2) || key == Lower(country.alpha3) || key == Lower(country.name))
            return &country;
    return nullptr;
}

} // namespace

ZEVSTATUS ZEVR_DVD_Scan(int)
{
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetCountryInfo(const std::u16string& code, std::u16string& country)
{
    // Cleared before code is read, so a failed lookup leaves no old name behind, and code and
    // country must be two different strings.
    country.clear();
    const COUNTRY* found = FindCountry(backend_detail::U16ToUtf8(code));
    if (found == nullptr)
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    country = backend_detail::Utf8ToU16(found->name).value_or(std::u16string());
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetCountryInfoByLagkey(const std::u16string& languageKey, std::u16string& country)
{
    // "de_AT" has its separator at 2, so "AT" is looked up and gives Austria. A plain "de" names
    // no country and is not found.
    const size_t separator = languageKey.find_first_of(u"_-");
    if (separator == std::u16string::npos)
    {
        country.clear();
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    }
    return ZEVR_GetCountryInfo(languageKey.substr(separator + 1), country);
}

int ZEVFS_IsUserDirMounted()
{
    std::u16string folder;
    if (!ZEVR_GetWorkingDir(folder).Succeeded() || folder.empty())
        return 0;
    // Listing a folder needs read permission and entering it needs search permission, so both are
    // asked for.
    return ::access(backend_detail::U16ToUtf8(folder).c_str(), R_OK | X_OK) == 0 ? 1 : 0;
}

ZEVSTATUS ZEVR_UpdateContentConfigFile()
{
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_UpdateInstallRules()
{
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
