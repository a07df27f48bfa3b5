/*
 * Follows a textual model name through its two steps: ParseTypePrefix cuts the prefixes and yields
 * a type and an existence flag, then LookupModel puts the remaining name to the installed root.
 * The root is global state, so ROOT_SCOPE swaps one in for a test and restores the previous one.
 * Existence questions are answered with the shared constant boolean models, and RECORDING_ROOT
 * keeps the type and name it was asked for so that the split can be checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "baselib/datamodel/model_lookup.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/model_utils.h"
#include "baselib/datamodel/multi_model.h"
#include "datamodel_test_support.h"

TEST(TypePrefixes, ParseAtMostOneExistsAndOneTypePrefix)
{
    // At most one type prefix is cut, so "int:str:x" leaves "str:x". The colon is needed, which
    // keeps "booleans" whole, and "multi:" is not a known prefix. "exists:" keeps the incoming
    // type, while "model_exists:" changes it to the generic one.
    struct CASE
    {
        const char* text;
        ModelType type;
        bool exists;
        const char* rest;
    } cases[] = {
        {"bool:a.b", BOOL_MODEL_TYPE, false, "a.b"},
        {"exists:int:x", INT_MODEL_TYPE, true, "x"},
        {"model_exists:x", GENERIC_MODEL_TYPE, true, "x"},
        {"timespan:x", TIMESPAN_MODEL_TYPE, false, "x"},
        {"time:x", TIME_MODEL_TYPE, false, "x"},
        {"double:x", DOUBLE_MODEL_TYPE, false, "x"},
        {"date:x", DATE_MODEL_TYPE, false, "x"},
        {"booleans", STR_MODEL_TYPE, false, "booleans"},
        {"bool:", BOOL_MODEL_TYPE, false, ""},
        {"int:str:x", INT_MODEL_TYPE, false, "str:x"},
        {"exists:x", STR_MODEL_TYPE, true, "x"},
        {"call:go", CALL_MODEL_TYPE, false, "go"},
        {"gcoor:p", GCOOR_MODEL_TYPE, false, "p"},
        {"qword:q", QWORD_MODEL_TYPE, false, "q"},
        {"wstr:w", WSTR_MODEL_TYPE, false, "w"},
        {"str:s", STR_MODEL_TYPE, false, "s"},
        {"multi:m", STR_MODEL_TYPE, false, "multi:m"},
    };
    for (const CASE& c : cases)
    {
        NAME_VIEW name(c.text);
        // The incoming type is the default for names without a type prefix. The flag starts as
        // true so that a false result shows it was written.
        ModelType type = STR_MODEL_TYPE;
        bool exists = true;
        ParseTypePrefix(name, type, exists);
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(exists, c.exists) << c.text;
        EXPECT_EQ(name.Compare(c.rest), 0) << c.text;
    }

    NAME_VIEW empty("");
    ModelType type = INT_MODEL_TYPE;
    bool exists = true;
    // An empty name returns early in effect: type and flag both keep their incoming values, unlike
    // an unprefixed name, which clears the flag.
    ParseTypePrefix(empty, type, exists);
    EXPECT_EQ(type, INT_MODEL_TYPE);
    EXPECT_TRUE(exists);
}

namespace
{
// Records what the lookup asks.
class RECORDING_ROOT : public MODEL_ROOT
{
public:
    bool ModelExists(ModelType type, const char* name, int32_t length, int32_t) override
    {
        lastType = type;
        // The name arrives as pointer and length, so it is copied by length and stays readable
        // after the call.
        lastName.assign(name, size_t(length));
        return exists;
    }
    MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t) override
    {
        lastType = type;
        lastName.assign(name, size_t(length));
        return &model;
    }
    ModelType lastType = GENERIC_MODEL_TYPE;
    std::string lastName;
    bool exists = false;
    INT_TYPED_MODEL model;
};

struct ROOT_SCOPE
{
    // SetModelRoot returns the root it replaces, which the destructor puts back.
    explicit ROOT_SCOPE(MODEL_ROOT* root) : previous(SetModelRoot(root)) {}
    ~ROOT_SCOPE() { SetModelRoot(previous); }
    MODEL_ROOT* previous;
};
} // namespace

TEST(LookupModel, ResolvesAgainstTheInstalledRoot)
{
    // Before this test installs its root, both lookups give null; the existence question does not
    // yield the constant false model then.
    EXPECT_EQ(LookupModel("int:x", GENERIC_MODEL_TYPE, true), nullptr);
    EXPECT_EQ(LookupModel("exists:x", GENERIC_MODEL_TYPE, true), nullptr);

    RECORDING_ROOT root;
    // Declared after root and so destroyed first: the root is uninstalled before its object ends.
    ROOT_SCOPE scope(&root);
    EXPECT_EQ(LookupModel("int:x", GENERIC_MODEL_TYPE, true), &root.model);
    EXPECT_EQ(root.lastType, INT_MODEL_TYPE);
    EXPECT_EQ(root.lastName, "x");

    // Without prefix parsing a concrete type keeps the whole name.
    LookupModel("int:x", STR_MODEL_TYPE, false);
    EXPECT_EQ(root.lastType, STR_MODEL_TYPE);
    EXPECT_EQ(root.lastName, "int:x");
    // ... except for "model_exists:".
    EXPECT_EQ(LookupModel("model_exists:y", STR_MODEL_TYPE, false), GetConstFalseModel());
    EXPECT_EQ(root.lastType, GENERIC_MODEL_TYPE);
    EXPECT_EQ(root.lastName, "y");

    root.exists = true;
    // With a generic type the prefixes are parsed even though the flag is false. The type after
    // "exists:" is passed on to the root.
    EXPECT_EQ(LookupModel("exists:bool:z", GENERIC_MODEL_TYPE, false), GetConstTrueModel());
    EXPECT_EQ(root.lastType, BOOL_MODEL_TYPE);
}

TEST(LookupModel, MultiModelRootResolvesDottedNames)
{
    MULTI_MODEL top;
    MULTI_MODEL pellora;
    BOOL_TYPED_MODEL enabled;
    top.AddModel(&pellora, "pellora");
    pellora.AddModel(&enabled, "enabled");
    MULTI_MODEL_ROOT root(&top);
    ROOT_SCOPE scope(&root);
    EXPECT_EQ(LookupModel("bool:pellora.enabled", GENERIC_MODEL_TYPE, true), &enabled);
    // The path leads to a boolean, so asking for an integer finds nothing. The existence question
    // below names no type, and the same path counts as present.
    EXPECT_EQ(LookupModel("int:pellora.enabled", GENERIC_MODEL_TYPE, true), nullptr);
    EXPECT_EQ(LookupModel("exists:pellora.enabled", GENERIC_MODEL_TYPE, true), GetConstTrueModel());
    EXPECT_EQ(LookupModel("exists:pellora.none", GENERIC_MODEL_TYPE, true), GetConstFalseModel());
    EXPECT_EQ(LookupModel("pellora", MULTI_MODEL_TYPE, false), &pellora);
}
