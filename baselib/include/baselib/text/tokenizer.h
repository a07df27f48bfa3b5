// TOKENIZER: identifier names as 32-bit TOKEN ids that compare by one integer,
// and back, with run-length reverse lookup, token maps and character ranges.
//
// Id space: 0 is the null token; 1 to 0x3FFFFFFF static tokens (the predefined
// ids 0 to 65 at the bottom, names registered without a fixed id counted up
// from 0x80000); 0x40000000 to 0x7FFFFFFF integers (n + 0x60000000); from
// 0x80000000 up dynamic tokens registered at run time. A static name is held
// by pointer and must outlive the registry (in practice a literal); a dynamic
// name is copied.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/object_system/token.h"
#include "baselib/registration/static_registry.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

// The object system's TOKEN (a 32-bit id) and its id tests are the ones used here.
using TOKEN_ID = TOKEN;

inline constexpr TOKEN_ID FirstStaticId = 0x80000;
inline constexpr TOKEN_ID FirstDynamicId = 0x80000000u;

// A token map item; a map ends with an item whose name is null or empty.
struct PREDEFINED_TOKEN
{
    const char* name = nullptr;
    TOKEN_ID id = 0;

    PREDEFINED_TOKEN() = default;
    PREDEFINED_TOKEN(const char* n, TOKEN_ID i) : name(n), id(i) {}
    TOKEN_ID get_token_id() const { return id; }
    bool is_token_id_resolved() const { return IsValidTokenId(id); }
};

// The token maps the registering tokenizer learns first, linked before main.
struct TOKEN_MAP_TAG;
using TOKEN_MAP_REGISTRY = STATIC_REGISTRY<PREDEFINED_TOKEN*, TOKEN_MAP_TAG>;

// The predefined table: 67 items with ids 0 to 65 ("undef" and "undefined"
// share 3), then the end item.
extern PREDEFINED_TOKEN g_PredefinedTokens[68];

class TOKENIZER
{
public:
    TOKENIZER();
    virtual ~TOKENIZER();
    TOKENIZER(const TOKENIZER&) = delete;
    TOKENIZER& operator=(const TOKENIZER&) = delete;

    // Registers a new name (dynamic: copied, from the dynamic counter) and
    // returns its token; null or empty names give the null token.
    TOKEN GetToken(const char* name, bool dynamic);
    TOKEN GetDynamicToken(const char* name) { return GetToken(name, true); }
    // The token of a registered name, else the null token; registers nothing.
    TOKEN FindToken(const char* name) const;
    // Looks a character range up (optionally upper-cased): only a dynamic
    // request registers it.
    TOKEN GetTokenFromRange(CSTRING_RANGE range, bool upperCase, bool dynamic);
    // n + 0x60000000; outside the number range reported and clamped.
    static TOKEN NumberToken(int n);
    // "" for the null token and ids never registered, "<number>" for numbers.
    const char* GetTokenName(TOKEN_ID id) const;

    void RegisterTokenMap(PREDEFINED_TOKEN* map);
    void RegisterTokenMapItem(PREDEFINED_TOKEN& item, bool fixedId);

    // The run of consecutive ids starting at start (tests and diagnostics).
    std::size_t GetRunLength(TOKEN_ID start) const;
    std::size_t GetRunCount() const
    {
        std::shared_lock guard(lock_);
        return reverseMap_.size();
    }

private:
    struct NAME_HASH
    {
        std::size_t operator()(const char* s) const;
    };
    struct NAME_EQUAL
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
    };
    // Null when added, else the name already held for the id.
    const char* AddReverse(TOKEN_ID id, const char* name);

    std::unordered_map<const char*, TOKEN_ID, NAME_HASH, NAME_EQUAL> nameMap_;
    std::map<TOKEN_ID, std::vector<const char*>> reverseMap_;
    TOKEN_ID nextStaticId_ = FirstStaticId;
    TOKEN_ID nextDynamicId_ = FirstDynamicId;
    // Objects get their names on any thread: look-ups share, registrations exclude.
    mutable std::shared_mutex lock_;
};

// The registering tokenizer: knows every map of TOKEN_MAP_REGISTRY.
class STATIC_TOKENIZER : public TOKENIZER
{
public:
    STATIC_TOKENIZER();
    // The process-wide one, made on first use (so it exists before any name is asked).
    static STATIC_TOKENIZER& Instance();
};

// The base library's whitespace set " \t\r\n".
inline constexpr char kWhitespace[] = " \t\r\n";
inline constexpr char16_t kWideWhitespace[] = u" \t\r\n";
