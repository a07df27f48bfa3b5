/*
 * Resolves a model from a textual name against one root pointer that SetModelRoot swaps
 * atomically. LookupModel first strips type and existence prefixes from the name, then asks the
 * root either for the model or for whether it exists. An existence query is answered with one of
 * two shared constant bool models, so both kinds of result come back as a MODEL pointer.
 */
#include "baselib/datamodel/model_lookup.h"

#include <atomic>
#include <cstring>

#include "baselib/datamodel/model_utils.h"
#include "baselib/datamodel/multi_model.h"

namespace
{
std::atomic<MODEL_ROOT*> gModelRoot{nullptr};

struct TYPE_PREFIX
{
    const char* prefix;
    ModelType type;
};

// Tried by first letter; within a letter in this order ("time" before
// "timespan" is safe: "time" needs its colon right after it).
constexpr TYPE_PREFIX kPrefixes[] = {
    {"bool", BOOL_MODEL_TYPE},         {"call", CALL_MODEL_TYPE},   {"date", DATE_MODEL_TYPE},
    {"double", DOUBLE_MODEL_TYPE},     {"gcoor", GCOOR_MODEL_TYPE}, {"int", INT_MODEL_TYPE},
    {"qword", QWORD_MODEL_TYPE},       {"str", STR_MODEL_TYPE},     {"time", TIME_MODEL_TYPE},
    {"timespan", TIMESPAN_MODEL_TYPE}, {"wstr", WSTR_MODEL_TYPE},
};
} // namespace

// Returns the previous root and deletes neither, so the caller can restore or dispose of it.
MODEL_ROOT* SetModelRoot(MODEL_ROOT* root)
{
    return gModelRoot.exchange(root);
}

MODEL_ROOT* GetModelRoot()
{
    return gModelRoot.load();
}

bool MULTI_MODEL_ROOT::ModelExists(ModelType type, const char* name, int32_t length, int32_t reserved)
{
    return FindModel(type, name, length, reserved) != nullptr;
}

MODEL* MULTI_MODEL_ROOT::FindModel(ModelType type, const char* name, int32_t length, int32_t)
{
    return mTop != nullptr ? mTop->GetModel(type, NAME_VIEW(name, length)) : nullptr;
}

// Strips the prefix and its colon on a match, otherwise leaves name untouched. The length test
// runs first so that name[n] is in range: "int:a" has n = 3 and becomes "a", while "int:" matches
// and becomes empty.
bool MatchPrefix(NAME_VIEW& name, const char* prefix)
{
    const int32_t n = int32_t(std::strlen(prefix));
    if (name.length() <= n || name[n] != ':' || std::memcmp(name.data(), prefix, size_t(n)) != 0)
        return false;
    name = NAME_VIEW(name.data() + n + 1, name.length() - n - 1);
    return true;
}

// Without a matching prefix, type keeps the caller's value. "exists:bool:a.b" loses both prefixes
// in turn and yields the bool type, exists = true and the name "a.b".
void ParseTypePrefix(NAME_VIEW& name, ModelType& type, bool& exists)
{
    if (name.empty())
        return;
    exists = false;
    if (name[0] == 'e' && MatchPrefix(name, "exists"))
        exists = true;
    if (name.empty())
        return;
    const char first = name[0];
    if (first == 'm')
    {
        if (MatchPrefix(name, "model_exists"))
        {
            type = GENERIC_MODEL_TYPE;
            exists = true;
        }
        return;
    }
    for (const TYPE_PREFIX& p : kPrefixes)
    {
        if (p.prefix[0] == first && MatchPrefix(name, p.prefix))
        {
            type = p.type;
            return;
        }
    }
}

MODEL* LookupModel(NAME_VIEW name, ModelType type, bool parsePrefixes)
{
    MODEL_ROOT* root = GetModelRoot();
    // With no root, even an existence query yields null, not the false model.
    if (root == nullptr)
        return nullptr;
    bool exists = false;
    if (parsePrefixes || type == GENERIC_MODEL_TYPE)
        ParseTypePrefix(name, type, exists);
    else if (MatchPrefix(name, "model_exists"))
    {
        type = GENERIC_MODEL_TYPE;
        exists = true;
    }
    if (exists)
    {
        const bool found = root->ModelExists(type, name.data(), name.length(), 0);
        return found ? static_cast<MODEL*>(GetConstTrueModel()) : GetConstFalseModel();
    }
    return root->FindModel(type, name.data(), name.length(), 0);
}
