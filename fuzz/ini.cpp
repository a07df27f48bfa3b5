// The language packs' key-value reader over the fuzzer's bytes, in both case
// modes, every key read back and a reference expanded through each. Oracle: a
// text it keeps holds no more than its bound allows (input plus what
// references and copies may add), one it refuses leaves nothing; the time
// bound is libFuzzer's -timeout.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib/text/inireader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t units = size / 2;
    const size_t bound =
        units + std::min(IniReader::MAX_ADDED_TOTAL,
                         IniReader::MAX_ADDED_BASE + IniReader::MAX_ADDED_PER_CHARACTER * units);
    for (bool caseSensitive : {false, true})
    {
        IniReader reader(caseSensitive);
        if (!reader.Parse(data, size))
        {
            if (!reader.GetValues().empty() || !reader.GetSections().empty())
                std::abort();
            continue;
        }
        size_t held = 0;
        for (const auto& [key, value] : reader.GetValues())
            held += key.size() + value.size();
        if (held > bound)
            std::abort();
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
