// The variant server: reference-counted typed values.
#pragma once

#include "baselib/lumcore/ivariant_server.h"

namespace framework
{

// The server has no data members: each value carries its own reference count. Create gives the
// first reference, each AddRef adds one that needs its own Free, and the last Free deletes the
// value.
class VARIANT_SERVER final : public IVARIANT_SERVER
{
public:
    VARIANT_VALUE* Create() override;
    void AddRef(VARIANT_VALUE* value) override;
    void Free(VARIANT_VALUE* value) override;
    void Copy(VARIANT_VALUE* target, const VARIANT_VALUE* source) override;
    void SetType(VARIANT_VALUE* value, uint32_t type) override;
    bool Get(const VARIANT_VALUE* value, uint32_t type, void* out, size_t bytes) override;
    void ToText(std::u16string& out, const VARIANT_VALUE* value, int mode, int width, int flags) override;
};

} // namespace framework
