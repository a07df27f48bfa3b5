// A list item for model-list tests: a multi model with a "name" (text) and a
// "count" (integer) child, or shared children given by the test.
#pragma once

#include "baselib/datamodel/model_list.h"

// Builds list items whose children sit in one multi model, and counts live items in a static so
// tests can see when a list has deleted them. CallChild fetches a call child by name and runs it,
// with EMPTY_CALL_ARGS when none are given, while THREE_TEXT_ARGS supplies three strings to such a
// call.
class STUB_ITEM : public MODELLIST_ITEM
{
public:
    explicit STUB_ITEM(const char* name, int32_t count = 0, STR_MODEL* sharedName = nullptr)
        : mName(CSTRING(name)), mCount(count)
    {
        // AddModel leaves ownership with the caller, so neither the members nor sharedName are
        // deleted by mModel. With a shared name, GetName and Name() still answer from mName, which
        // holds the constructor's text.
        mModel.AddModel(sharedName != nullptr ? static_cast<MODEL*>(sharedName) : &mName, "name");
        mModel.AddModel(&mCount, "count");
        ++live;
    }
    ~STUB_ITEM() override { --live; }
    CSTRING GetName() override { return mName.GetValue(); }
    CSTRING GetDisplayName() override { return mName.GetValue(); }
    CSTRING GetTemplate() override { return CSTRING(); }
    MODEL* GetValueModel() override { return &mCount; }
    MODEL* GetItemModel() override { return &mModel; }

    STR_TYPED_MODEL& Name() { return mName; }
    INT_TYPED_MODEL& Count() { return mCount; }
    static inline int live = 0;

private:
    MULTI_MODEL mModel;
    STR_TYPED_MODEL mName;
    INT_TYPED_MODEL mCount;
};

// Three narrow strings, for "addproperty".
class THREE_TEXT_ARGS : public CALL_ARGS
{
public:
    THREE_TEXT_ARGS(const char* a, const char* b, const char* c) : mTexts{CSTRING(a), CSTRING(b), CSTRING(c)}
    {
    }
    bool GetArg(int32_t index, CSTRING& out) override
    {
        if (index < 0 || index > 2)
            return false;
        out = mTexts[index];
        return true;
    }
    int32_t GetCount() override { return 3; }

private:
    CSTRING mTexts[3];
};

inline int32_t CallChild(MODEL& owner, const char* name, CALL_ARGS&& args)
{
    auto* call = dynamic_cast<CALL_MODEL*>(owner.GetModel(CALL_MODEL_TYPE, NAME_VIEW(name)));
    // A missing child and a child that is not a CALL_MODEL both end here as null; -1000 keeps that
    // apart from an ordinary result such as 0.
    return call != nullptr ? call->Call(args) : -1000;
}

inline int32_t CallChild(MODEL& owner, const char* name)
{
    return CallChild(owner, name, EMPTY_CALL_ARGS());
}
