// The framework's core-script proxy on Lua 5.4.
#pragma once

#include "baselib/lumcore/ilumcore_proxy.h"

namespace framework
{

class LUMCORE_PROXY final : public ILUMCORE_PROXY
{
public:
    bool RunScript(IROOT_FILE* file) override;
};

} // namespace framework
