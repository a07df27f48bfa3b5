// The framework's cipher factory.
#pragma once

#include "baselib/lumcore/iblowfish_factory.h"

namespace framework
{

class BLOWFISH_FACTORY final : public IBLOWFISHFACTORY
{
public:
    IBLOWFISH* CreateCipher(const void* key, uint32_t length) override;
};

} // namespace framework
