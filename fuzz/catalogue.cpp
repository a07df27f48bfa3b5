// The content service's documents of the fuzzer's bytes: the service index,
// the catalogue, the regions and the language packs, each parser on the text.
#include <cstdint>
#include <string>
#include <vector>

#include "install/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace backend_detail;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    SERVICE_INDEX index;
    ParseServiceIndex(text, index, error);
    CATALOGUE catalogue;
    ParseCatalogue(text, catalogue, error);
    std::vector<REGION_ENTRY> regions;
    ParseRegions(text, regions, error);
    std::vector<LANGUAGE_PACK> packs;
    ParseLanguages(text, packs, error);
    return 0;
}
