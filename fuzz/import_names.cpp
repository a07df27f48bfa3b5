// Names of files to import onto the device, from the fuzzer's bytes as
// UTF-16 code units. Oracle: a name ZEVR_IsSafeImportName takes is one plain
// path part of valid UTF-16 (pairs whole), no control character (C0, DEL,
// C1), no separator or character FAT refuses, not starting with "." and at
// most 255 bytes in UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/zevr_import.h"

namespace
{

bool IsPlainPart(const std::u16string& name)
{
    if (name.empty() || name[0] == u'.')
        return false;
    size_t utf8 = 0;
    for (size_t i = 0; i < name.size(); ++i)
    {
        uint32_t code = name[i];
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (name[++i] - 0xDC00);
        }
        // The refused characters are all in the first plane: a pair's code point is none of them,
        // whatever its low bits.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
            (code < 0x10000 &&
             std::u16string_view(u"/\\:*?\"<>|").find(char16_t(code)) != std::u16string_view::npos))
            return false;
        utf8 += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return utf8 <= 255;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string name;
    for (size_t i = 0; i + 1 < size; i += 2)
        name.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    if (ZEVR_IsSafeImportName(name) && !IsPlainPart(name))
        std::abort();
    return 0;
}
