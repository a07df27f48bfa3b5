// Quorvex base library: the absolute value of a 32-bit integer.
//
// Kept in a header of its own because the string helpers and the fixed-point
// helpers both offer it: one definition lets a file include both.
#pragma once

#include <cstdint>

// The most negative value comes back as it is rather than overflowing.
inline std::int32_t Abs(std::int32_t v)
{
    return v < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
}
