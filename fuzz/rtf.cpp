// A licence text of the fuzzer's bytes, widened one to one as the rich edit
// gets it, turned into HTML.
#include <cstdint>
#include <string>

#include "ui/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size, u'\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char16_t(data[i]);
    ui_rtf::LooksLikeRtf(text);
    ui_rtf::RtfToHtml(text);
    return 0;
}
