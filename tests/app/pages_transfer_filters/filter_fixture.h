// The categories made afresh on a scripted back end: a device, a store and an
// update disc with countries, the known types and their names, a dictionary
// that knows some of the countries.
#pragma once

#include <fstream>
#include <sstream>

#include "filter_test_port.h"
#include "pages/transfer/transfer_filter_categories.h"
#include "pages/transfer/transfer_filter_file.h"

class FilterFixture : public ::testing::Test
{
public:
    static std::string Narrow(const std::u16string& text)
    {
        std::string out;
        for (char16_t c : text)
            out += c < 0x80 ? char(c) : '?';
        return out;
    }

protected:
    // Handles of the scripted objects.
    enum : uint32_t
    {
        MAP_DE = 1,      // x-map, "Europe, Germany" (device)
        MAP_FR = 2,      // x-map, "France" (store)
        POI_DE = 3,      // x-poi, "Germany" (update disc)
        VOICE_NONE = 4,  // x-guidance-voice, no country (device)
        SKIN_ATL = 5,    // x-skin/night, "Atlantis", unknown to the dictionary (device)
        PACKAGE = 6,     // a package without a country (device)
        SPEEDCAM_ES = 7, // x-speedcam, "Spain" (device)
        UNKNOWN = 99,    // no object
    };

    FilterFixture()
    {
        g_pRepository = GCOMInit(); // the entries' values need the variant server
        port.objects[MAP_DE] = {u"x-map/eu", u"Europe, Germany"};
        port.objects[MAP_FR] = {u"x-map/fr", u"France"};
        port.objects[POI_DE] = {u"x-poi/eu", u"Germany"};
        port.objects[VOICE_NONE] = {u"x-guidance-voice/en", u""};
        port.objects[SKIN_ATL] = {u"x-skin/night", u"Atlantis"};
        port.objects[PACKAGE] = {u"x-map/pkg", u"", true, false};
        port.objects[SPEEDCAM_ES] = {u"x-speedcam/es", u"Spain"};
        port.device = {MAP_DE, VOICE_NONE, SKIN_ATL, PACKAGE, SPEEDCAM_ES};
        port.store = {MAP_FR};
        port.disc = {POI_DE};
        port.types = {u"x-map", u"x-poi", u"x-guidance-voice", u"x-skin/night", u"x-map/eu"};
        port.typeNames = {{u"x-poi", u"Points of interest"},
                          {u"x-map", u"Map"},
                          {u"x-skin/night", u"Night skin"},
                          {u"x-speedcam", u"Safety cameras"},
                          {u"x-guidance-voice", u"Voice"}};
        port.dictionary = {{u"Germany", u"Deutschland"},  {u"France", u"Frankreich"},
                           {u"Spain", u"Spanien"},        {u"Others", u"Andere"},
                           {u"By Country", u"Nach Land"}, {u"By Type", u"Nach Typ"}};
        CTransferCategoryRegistry::Instance().Reset();
    }
    ~FilterFixture() override { CTransferCategoryRegistry::Instance().Reset(); }

    CTransferCategory& Category(const std::u16string& name)
    {
        return *CTransferCategoryRegistry::Instance().GetAll(false).at(name);
    }
    CTransferCategory& Country() { return Category(u"By Country"); }
    CTransferCategory& Type() { return Category(u"By Type"); }

    // "display=value" of every entry, "-" before an unchecked one.
    std::vector<std::string> Entries(CTransferCategory& category)
    {
        std::vector<std::string> out;
        std::lock_guard guard(TransferFilterLock());
        for (const FILTER_ENTRY& entry : category.Entries())
            out.push_back((entry.checked ? "" : "-") + Narrow(entry.displayText) + "=" +
                          Narrow(entry.value.AsString()));
        return out;
    }
    std::string FileBytes() const
    {
        std::ifstream in(port.FilterFile(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void WriteFile(const std::string& bytes) const
    {
        std::filesystem::create_directories(port.FilterFile().parent_path());
        std::ofstream(port.FilterFile(), std::ios::binary) << bytes;
    }

    TEST_FILTER_PORT port;
};
