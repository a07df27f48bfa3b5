/*
 * Builds the tree of models that exists from the start, pellora.precaching with its three values,
 * and looks models up in it by name.
 */
#include "system_model.h"

#include "baselib/datamodel/model_type.h"

namespace framework
{

SYSTEM_MODEL::SYSTEM_MODEL()
{
    auto* product = new MULTI_MODEL();
    auto* precaching = new MULTI_MODEL();
    // Off until the user turns it on: no preliminary download runs by default.
    precaching->AddOwnedModel(new TYPED_MODEL<bool>(false), NAME_VIEW("enabled", 7));
    // The number beside each name is its length without the ending null: "download_progress" has
    // 17 characters.
    precaching->AddOwnedModel(new TYPED_MODEL<double>(0.0), NAME_VIEW("download_progress", 17));
    precaching->AddOwnedModel(new TYPED_MODEL<WSTRING>(WSTRING()), NAME_VIEW("download_file", 13));
    product->AddOwnedModel(precaching, NAME_VIEW("precaching", 10));
    mRoot.AddOwnedModel(product, NAME_VIEW("pellora", 7));
}

// A null name or a length of 0 or less finds nothing.
MODEL* SYSTEM_MODEL::FindModel(ModelType type, const char* name, int32_t length, int32_t reserved)
{
    if (name == nullptr || length <= 0)
        return nullptr;
    return mRoot.GetModel(type, NAME_VIEW(name, length));
}

} // namespace framework
