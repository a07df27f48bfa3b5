// TOKEN: the 32-bit identifier of the object system, compared as a number.
// Names map to tokens and back through STATIC_TOKENIZER::Instance()
// (baselib/text/tokenizer.h), whose predefined table holds the ids below.
//
//   0                         the null token
//   1 .. 0x3FFFFFFF           named tokens; the predefined ids sit at the bottom
//   0x40000000 .. 0x7FFFFFFF  number tokens: the integer n is n + 0x60000000
//   0x80000000 ..             names registered as dynamic
//   top byte 0xC0             internal ids that no name produces
#pragma once

#include <cstdint>

#include "baselib/object_system/report.h"

using TOKEN = uint32_t;

inline bool IsValidTokenId(TOKEN id)
{
    return id != 0;
}
inline bool IsNumberTokenId(TOKEN id)
{
    return id >= 0x40000000u && id < 0x80000000u;
}
inline bool IsDynamicTokenId(TOKEN id)
{
    return (id & 0x80000000u) != 0;
}
// The integer a number token stands for; another token is reported and
// gives 0.
inline int32_t TokenNumber(TOKEN id)
{
    if (!IsNumberTokenId(id))
    {
        OBJSYS_REPORT("IsNumberTokenId(tokenId_)");
        return 0;
    }
    return int32_t(id - 0x60000000u);
}

// The predefined identifiers the object system uses without a look-up.
namespace TOKENS
{
constexpr TOKEN SET = 1;
constexpr TOKEN VALUE = 2;
constexpr TOKEN value = 26;
constexpr TOKEN __WHICH = 27;
constexpr TOKEN __call = 28;
constexpr TOKEN __len = 29;
constexpr TOKEN __assign = 30;
constexpr TOKEN __getitem = 31;
constexpr TOKEN __splice = 32;
constexpr TOKEN trigger = 35;
constexpr TOKEN register_ = 36;
constexpr TOKEN unregister = 37;
constexpr TOKEN pause = 38;
constexpr TOKEN resume = 39;
constexpr TOKEN prevent_default = 40;
constexpr TOKEN stop_propagation = 41;
constexpr TOKEN CANCELLABLE = 45;
constexpr TOKEN CANCELABLE = 46;
constexpr TOKEN DEFAULT = 47;
constexpr TOKEN append = 48;
constexpr TOKEN insert = 49;
constexpr TOKEN remove = 50;
constexpr TOKEN resize = 51;
constexpr TOKEN clear = 52;
constexpr TOKEN splice = 53;
constexpr TOKEN size = 54;
constexpr TOKEN length = 58;
constexpr TOKEN current = 64;
constexpr TOKEN index = 65;
} // namespace TOKENS
