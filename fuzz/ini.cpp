// The language packs' key-value reader over the fuzzer's bytes, in both case
// modes, every key read back and a reference expanded through each.
#include <cstdint>
#include <string>

#include "baselib/text/inireader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool caseSensitive : {false, true})
    {
        IniReader reader(caseSensitive);
        if (!reader.Parse(data, size))
            continue;
        const auto values = reader.GetValues();
        for (const auto& [key, value] : values)
        {
            reader.GetString(key, u"");
            reader.GetInt(key, 0);
            reader.GetDouble(key, 0.0);
            reader.HasKey(key);
            reader.SetValue(u"/fuzz", u"${" + key.substr(key.find(u'/') + 1) + u"}" + value.substr(0, 16));
        }
        for (const std::u16string& section : reader.GetSections())
            reader.HasSection(section);
    }
    return 0;
}
