#pragma once
// Language-pack texts made to cost much more than their size (before the
// byte-order mark), for the ini reader's tests and benchmarks.
#include <cstddef>
#include <string>

enum class HOSTILE_INI
{
    FAN_OUT,       // one long value, then lines each referring to it twice
    SECTION_COPY,  // a section of many keys, then headers each copying it
    CHAIN,         // each line refers twice to the one before
    ESCAPES,       // one value made of escapes
    MANY_SECTIONS, // a header for each of many sections
    LONG_SECTION,  // a long section name, then many keys in it
};

inline std::u16string HostileIni(HOSTILE_INI shape, size_t count)
{
    std::u16string text;
    auto number = [](size_t i)
    {
        std::string digits = std::to_string(i);
        return std::u16string(digits.begin(), digits.end());
    };
    switch (shape)
    {
    case HOSTILE_INI::FAN_OUT:
        text = u"a=" + std::u16string(32768, u'x') + u"\r\n";
        for (size_t i = 0; i < count; ++i)
            text += u"k" + number(i) + u"=${a}${a}\r\n";
        break;
    case HOSTILE_INI::SECTION_COPY:
        text = u"[s]\r\n";
        for (size_t i = 0; i < 500; ++i)
            text += u"k" + number(i) + u"=" + std::u16string(100, u'v') + u"\r\n";
        for (size_t i = 0; i < count; ++i)
            text += u"[s:t" + number(i) + u"]\r\n";
        break;
    case HOSTILE_INI::CHAIN:
        text = u"k0=xxxxxxxx\r\n";
        for (size_t i = 1; i < count; ++i)
            text += u"k" + number(i) + u"=${k" + number(i - 1) + u"}${k" + number(i - 1) + u"}\r\n";
        break;
    case HOSTILE_INI::ESCAPES:
        text = u"a=";
        for (size_t i = 0; i < count; ++i)
            text += u"\\n";
        text += u"\r\n";
        break;
    case HOSTILE_INI::LONG_SECTION:
        text = u"[" + std::u16string(32768, u's') + u"]\r\n";
        for (size_t i = 0; i < count; ++i)
            text += u"k" + number(i) + u"=v\r\n";
        break;
    case HOSTILE_INI::MANY_SECTIONS:
        for (size_t i = 0; i < count; ++i)
            text += u"[s" + number(i) + u"]\r\nk=v\r\n";
        break;
    }
    return text;
}
