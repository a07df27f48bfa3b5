// Dialog text with prefix marks and line breaks of the fuzzer's bytes laid out
// as DrawText lays it out: the first two bytes choose the flags and the width,
// the rest is UTF-16 text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    UINT format = 0;
    if (data[0] & 1)
        format |= DT_WORDBREAK;
    if (data[0] & 2)
        format |= DT_SINGLELINE;
    if (data[0] & 4)
        format |= DT_NOPREFIX;
    const int width = data[1];
    std::u16string text;
    for (size_t i = 2; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | data[i + 1] << 8));
    const ui_text::MEASURE measure = [](std::u16string_view part) { return int(part.size()) * 3; };
    const ui_text::LAYOUT layout = ui_text::LayoutText(text, width, format, measure);
    size_t shown = 0;
    for (const ui_text::LINE& line : layout.lines)
        shown += line.text.size();
    if (shown > text.size())
        std::abort(); // layout never adds characters
    return 0;
}
