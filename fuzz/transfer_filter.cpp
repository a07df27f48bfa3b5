// The transfer filter file of the fuzzer's bytes read over the test port's
// categories, the filter asked, then saved and read again.
#include <cstdint>
#include <fstream>
#include <string>

#include "filter_test_port.h"
#include "pages/transfer/transfer_filter_categories.h"
#include "pages/transfer/transfer_filter_file.h"

// Each input drives one full cycle of load, query, save and reload; the function compares no
// results, so a run that returns has passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The port is built on the first input and kept for later ones, so its objects stay the same
    // and only the filter file varies.
    static TEST_FILTER_PORT* port = []
    {
        auto* made = new TEST_FILTER_PORT;
        made->objects[1] = {u"x-map/eu", u"Europe, Germany"};
        made->objects[2] = {u"x-poi/fr", u"France"};
        made->objects[3] = {u"x-guidance-voice/en", u""};
        made->objects[4] = {u"x-map/pkg", u"", true, false};
        made->device = {1, 3, 4};
        made->store = {2};
        made->types = {u"x-map", u"x-poi", u"x-guidance-voice"};
        made->typeNames = {{u"x-map", u"Map"}, {u"x-poi", u"Points of interest"}};
        made->dictionary = {{u"Germany", u"Deutschland"}, {u"France", u"Frankreich"}};
        return made;
    }();
    // The registry outlives a call, so without this reset, categories from the previous input
    // could affect this one.
    CTransferCategoryRegistry::Instance().Reset();
    std::filesystem::create_directories(port->FilterFile().parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the load below.
    std::ofstream(port->FilterFile(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    LoadTransferFilter();
    IsTransferFilterEmpty();
    // Handles 0 and 5 have no object in the port, so the lookup of an unknown handle is exercised
    // too.
    for (uint32_t handle = 0; handle <= 5; ++handle)
        MatchesTransferFilter(handle);
    SaveTransferFilter();
    CTransferCategoryRegistry::Instance().Reset();
    LoadTransferFilter();
    return 0;
}
