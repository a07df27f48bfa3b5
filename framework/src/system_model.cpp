#include "system_model.h"

namespace framework
{

MODEL* SYSTEM_MODEL::FindModel(ModelType type, const char* name, int32_t length, int32_t reserved)
{
    if (name == nullptr || length <= 0)
        return nullptr;
    return mRoot.GetModel(type, NAME_VIEW(name, length));
}

} // namespace framework
