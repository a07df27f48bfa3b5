/*
 * Maps names to numeric ids and back, with a fixed set of ids loaded first. New names take the
 * next id from a static or a dynamic counter, while integers are encoded in the id itself and need
 * no table entry. Id 0 stands for no name, and lookups return it for empty or unknown names.
 */
#include "baselib/object_system/token.h"

#include "baselib/object_system/report.h"

namespace
{
struct PREDEFINED
{
    const char* name;
    TOKEN id;
};
// The fixed ids; "undef" and "undefined" share 3, "NOP" keeps 0.
const PREDEFINED kPredefined[] = {
    {"SET", 1},
    {"VALUE", 2},
    {"undef", 3},
    {"undefined", 3},
    {"false", 4},
    {"true", 5},
    {"mod", 6},
    {"if", 7},
    {"else", 8},
    {"elsif", 9},
    {"unless", 10},
    {"while", 11},
    {"until", 12},
    {"for", 13},
    {"function", 14},
    {"return", 15},
    {"and", 16},
    {"andthen", 17},
    {"or", 18},
    {"orelse", 19},
    {"not", 20},
    {"so", 21},
    {"next", 22},
    {"last", 23},
    {"continue", 24},
    {"break", 25},
    {"value", 26},
    {"__WHICH", 27},
    {"__call", 28},
    {"__len", 29},
    {"__assign", 30},
    {"__getitem", 31},
    {"__splice", 32},
    {"__serialize", 33},
    {"_", 34},
    {"trigger", 35},
    {"register", 36},
    {"unregister", 37},
    {"pause", 38},
    {"resume", 39},
    {"prevent_default", 40},
    {"stop_propagation", 41},
    {"enable", 42},
    {"disable", 43},
    {"gesturePhase", 44},
    {"CANCELLABLE", 45},
    {"CANCELABLE", 46},
    {"DEFAULT", 47},
    {"append", 48},
    {"insert", 49},
    {"remove", 50},
    {"resize", 51},
    {"clear", 52},
    {"splice", 53},
    {"size", 54},
    {"item", 55},
    {"timeout", 56},
    {"priority", 57},
    {"length", 58},
    {"lock_id", 59},
    {"delay", 60},
    {"min_space", 61},
    {"boosted_priority", 62},
    {"callback", 63},
    {"current", 64},
    {"index", 65},
};
} // namespace

// Undoes NumberToken: 0x60000005 gives 5 and 0x5FFFFFFF gives -1. The 0 returned for another kind
// of id looks like the number 0, so test the id first.
int32_t TokenNumber(TOKEN id)
{
    if (!IsNumberTokenId(id))
    {
        OBJSYS_REPORT("IsNumberTokenId(tokenId_)");
        return 0;
    }
    return int32_t(id - 0x60000000u);
}

TOKEN_TABLE::TOKEN_TABLE()
{
    for (const PREDEFINED& item : kPredefined)
    {
        mIds.emplace(item.name, item.id);
        // emplace keeps an existing entry, so id 3 reads back as "undef", its first row.
        mNames.emplace(item.id, item.name);
    }
}

TOKEN TOKEN_TABLE::GetToken(const char* name, bool dynamic)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    // Looks up and reserves the name in one step; the 0 is replaced below. A known name keeps its
    // id whatever dynamic says, and uses up no counter value.
    auto [it, inserted] = mIds.emplace(name, 0);
    if (!inserted)
        return it->second;
    const TOKEN id = dynamic ? mNextDynamic++ : mNextStatic++;
    it->second = id;
    mNames.emplace(id, name);
    return id;
}

TOKEN TOKEN_TABLE::FindToken(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return 0;
    const auto it = mIds.find(name);
    return it != mIds.end() ? it->second : 0;
}

CSTRING TOKEN_TABLE::GetTokenName(TOKEN id) const
{
    if (id == 0)
        return CSTRING();
    if (IsNumberTokenId(id))
        return Format("%d", int32_t(id - 0x60000000u));
    const auto it = mNames.find(id);
    return it != mNames.end() ? CSTRING(it->second.c_str()) : CSTRING();
}

TOKEN TOKEN_TABLE::NumberToken(int32_t n)
{
    // Unsigned addition wraps, so negative numbers land just below 0x60000000.
    const TOKEN id = uint32_t(n) + 0x60000000u;
    if (!IsNumberTokenId(id))
    {
        OBJSYS_REPORT_MSG("IsNumberTokenId(tokenId)", "Could not represent number as a token");
        // Numbers that do not fit are clamped: the two ids decode to -536870912 and 536870911.
        return n < 1 ? 0x40000000u : 0x7FFFFFFFu;
    }
    return id;
}
