// The size texts of the install pages' lists read back as numbers to sort by.
#pragma once

#include <cwchar>
#include <string>

// A size text as bytes: its leading number scaled by "KB", "MB" or "GB".
inline double SizeTextValue(const std::u16string& text)
{
    const std::wstring wide(text.begin(), text.end());
    double value = std::wcstod(wide.c_str(), nullptr);
    if (text.find(u"KB") != std::u16string::npos)
        value *= 1e3;
    else if (text.find(u"MB") != std::u16string::npos)
        value *= 1e6;
    else if (text.find(u"GB") != std::u16string::npos)
        value *= 1e9;
    return value;
}
