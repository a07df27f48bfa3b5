#pragma once
// The English month names of the date texts ("Jan" to "Dec"), shared by the
// date-time parser and the date formats.

#include <string_view>

namespace month_names
{
inline constexpr const char* kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month (1 to 12) that name stands for, ASCII case ignored; 0 for none.
template <class C> int FromName(std::basic_string_view<C> name)
{
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (int month = 0; month < 12; ++month)
    {
        const std::string_view candidate(kNames[month]);
        if (name.size() != candidate.size())
            continue;
        size_t i = 0;
        while (i < name.size() && lower(unsigned(name[i])) == lower(static_cast<unsigned char>(candidate[i])))
            ++i;
        if (i == name.size())
            return month + 1;
    }
    return 0;
}
} // namespace month_names
