#include "baselib/text/tokenizer.h"

#include <cstdlib>
#include <limits>
#include <string>

PREDEFINED_TOKEN g_PredefinedTokens[68] = {
    {"NOP", 0},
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
    {},
};

namespace
{
const TOKEN_MAP_REGISTRY::NODE kPredefinedMap(g_PredefinedTokens);
} // namespace

std::size_t TOKENIZER::NAME_HASH::operator()(const char* s) const
{
    uint32_t h = 0;
    for (; *s; ++s)
        h = static_cast<uint32_t>(static_cast<signed char>(*s)) + (h << 6) + (h << 16) - h;
    return h;
}

TOKENIZER::TOKENIZER()
{
    ASSERT(!IsDynamicTokenId(FirstStaticId));
    ASSERT(FirstDynamicId == static_cast<TOKEN_ID>(std::numeric_limits<int32_t>::min()));
    ASSERT(IsDynamicTokenId(FirstDynamicId));
}

TOKENIZER::~TOKENIZER()
{
    std::vector<char*> dynamicNames;
    for (const auto& [name, id] : nameMap_)
        if (IsDynamicTokenId(id))
            dynamicNames.push_back(const_cast<char*>(name));
    nameMap_.clear();
    reverseMap_.clear();
    for (char* name : dynamicNames)
        std::free(name);
}

TOKEN TOKENIZER::GetToken(const char* name, bool dynamic)
{
    if (name == nullptr || *name == 0)
        return 0;
    std::unique_lock guard(lock_);
    const auto found = nameMap_.find(name);
    if (found != nameMap_.end())
    {
        const TOKEN_ID tokenId = found->second;
        ASSERT_MSG(
            dynamic || !IsDynamicTokenId(tokenId),
            "you would register a static token after having registered the same as dynamic token; change "
            "the order to spare memory");
        return tokenId;
    }
    const TOKEN_ID tokenId = dynamic ? nextDynamicId_++ : nextStaticId_++;
    const char* key = name;
    if (dynamic)
    {
        const std::size_t size = std::strlen(name) + 1;
        char* copy = static_cast<char*>(std::malloc(size));
        std::memcpy(copy, name, size);
        key = copy;
    }
    nameMap_.emplace(key, tokenId);
    const char* prevTokenName = AddReverse(tokenId, key);
    ASSERT_MSG(!prevTokenName, "reverseMap_ entry already added - possible id conflict");
    return tokenId;
}

TOKEN TOKENIZER::FindToken(const char* name) const
{
    if (name == nullptr || *name == 0)
        return 0;
    std::shared_lock guard(lock_);
    const auto found = nameMap_.find(name);
    return found == nameMap_.end() ? TOKEN() : found->second;
}

TOKEN TOKENIZER::GetTokenFromRange(CSTRING_RANGE range, bool upperCase, bool dynamic)
{
    if (range.IsEmpty())
        return 0;
    // Always a terminated copy: the character after the range is not ours to read.
    char stackBuffer[80];
    std::string heapBuffer;
    char* buffer = stackBuffer;
    if (range.count >= static_cast<int>(sizeof(stackBuffer)))
    {
        heapBuffer.resize(range.count);
        buffer = heapBuffer.data();
    }
    for (int i = 0; i < range.count; ++i)
    {
        char c = range.ptr[i];
        if (upperCase && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        buffer[i] = c;
    }
    buffer[range.count] = 0;
    return dynamic ? GetDynamicToken(buffer) : FindToken(buffer);
}

TOKEN TOKENIZER::NumberToken(int n)
{
    const TOKEN_ID tokenId = static_cast<TOKEN_ID>(n) + 0x60000000u;
    if (!ASSERT_MSG(IsNumberTokenId(tokenId), "Could not represent number as a token"))
        return n < 1 ? 0x40000000u : 0x7FFFFFFFu;
    return tokenId;
}

const char* TOKENIZER::GetTokenName(TOKEN_ID id) const
{
    if (!IsValidTokenId(id))
        return "";
    if (IsNumberTokenId(id))
        return "<number>";
    std::shared_lock guard(lock_);
    auto run = reverseMap_.upper_bound(id);
    if (run == reverseMap_.begin())
        return "";
    --run;
    const TOKEN_ID offset = id - run->first;
    return offset < run->second.size() ? run->second[offset] : "";
}

void TOKENIZER::RegisterTokenMap(PREDEFINED_TOKEN* map)
{
    for (; map && map->name && *map->name; ++map)
        RegisterTokenMapItem(*map, true);
}

void TOKENIZER::RegisterTokenMapItem(PREDEFINED_TOKEN& tokenMapItem, bool fixedId)
{
    if (!ASSERT(!IsDynamicTokenId(tokenMapItem.get_token_id())))
        return;
    std::unique_lock guard(lock_);
    const auto [entry, isNew] = nameMap_.emplace(tokenMapItem.name, tokenMapItem.id);
    const TOKEN_ID tokenId = entry->second;
    if (fixedId)
        ASSERT(tokenMapItem.get_token_id() == tokenId);
    else
        ASSERT(!tokenMapItem.is_token_id_resolved());
    if (isNew)
    {
        if (!fixedId && !IsValidTokenId(entry->second))
            entry->second = nextStaticId_++;
        // Names sharing a fixed id ("undef", "undefined") keep the first for the reverse lookup.
        AddReverse(entry->second, entry->first);
    }
    tokenMapItem.id = entry->second;
}

const char* TOKENIZER::AddReverse(TOKEN_ID id, const char* name)
{
    auto next = reverseMap_.upper_bound(id);
    if (next != reverseMap_.begin())
    {
        auto run = std::prev(next);
        const TOKEN_ID end = run->first + static_cast<TOKEN_ID>(run->second.size());
        if (id >= run->first && id < end)
            return run->second[id - run->first];
        if (id == end)
        {
            run->second.push_back(name);
            if (next != reverseMap_.end() && next->first == id + 1)
            {
                run->second.insert(run->second.end(), next->second.begin(), next->second.end());
                reverseMap_.erase(next);
            }
            return nullptr;
        }
    }
    if (next != reverseMap_.end() && next->first == id + 1)
    {
        std::vector<const char*> names{name};
        names.insert(names.end(), next->second.begin(), next->second.end());
        reverseMap_.erase(next);
        reverseMap_.emplace(id, std::move(names));
        return nullptr;
    }
    reverseMap_.emplace(id, std::vector<const char*>{name});
    return nullptr;
}

std::size_t TOKENIZER::GetRunLength(TOKEN_ID start) const
{
    std::shared_lock guard(lock_);
    const auto run = reverseMap_.find(start);
    return run == reverseMap_.end() ? 0 : run->second.size();
}

STATIC_TOKENIZER::STATIC_TOKENIZER()
{
    for (auto it = TOKEN_MAP_REGISTRY::Begin(); !it.AtEnd(); ++it)
        RegisterTokenMap(*it);
}

STATIC_TOKENIZER& STATIC_TOKENIZER::Instance()
{
    static STATIC_TOKENIZER tokenizer;
    return tokenizer;
}
