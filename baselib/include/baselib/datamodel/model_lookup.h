// Lookup of models by a name written in text. A name may start with a type
// prefix ("bool:", "int:", ...) that says which kind of model is wanted, and
// with "exists:" (or "model_exists:") that turns the lookup into an
// existence test answered by one of the two constant boolean models.
#pragma once

#include <cstdint>

#include "baselib/datamodel/model.h"
#include "baselib/datamodel/name_view.h"

class MULTI_MODEL;

// The process-wide root against which names are resolved (the system model).
class MODEL_ROOT
{
public:
    virtual ~MODEL_ROOT() = default;
    // Whether a model of that type (GENERIC_MODEL_TYPE: any) has that name.
    virtual bool ModelExists(ModelType type, const char* name, int32_t length, int32_t reserved) = 0;
    // The model of that type and name, or null; not owned by the caller.
    virtual MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t reserved) = 0;
};

// Installs the root (null removes it); the previous root is returned. The
// root must outlive its installation.
MODEL_ROOT* SetModelRoot(MODEL_ROOT* root);
MODEL_ROOT* GetModelRoot();

// A root that resolves names as dotted paths in a multi model (not owned).
class MULTI_MODEL_ROOT : public MODEL_ROOT
{
public:
    explicit MULTI_MODEL_ROOT(MULTI_MODEL* top) : mTop(top) {}
    bool ModelExists(ModelType type, const char* name, int32_t length, int32_t reserved) override;
    MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t reserved) override;

private:
    MULTI_MODEL* mTop;
};

// When name starts with prefix followed by ':', removes both and answers
// true; otherwise leaves name alone. "bool:" alone leaves an empty name.
bool MatchPrefix(NAME_VIEW& name, const char* prefix);

// Removes at most one "exists:" and then at most one type prefix; type keeps
// the caller's value when no type prefix matches. exists is cleared first,
// except for an empty name, which leaves both untouched.
void ParseTypePrefix(NAME_VIEW& name, ModelType& type, bool& exists);

// The model that name stands for, or null (also without a root). With
// parsePrefixes false and a concrete type only "model_exists:" is read.
// An existence test answers the constant true or false model.
MODEL* LookupModel(NAME_VIEW name, ModelType type, bool parsePrefixes);
