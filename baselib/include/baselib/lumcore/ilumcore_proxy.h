// The framework's core-script proxy: runs a Lua script handed over as a file.
#pragma once

#include "baselib/lumcore/gcom.h"

class IROOT_FILE;

class ILUMCORE_PROXY
{
public:
    GCOM_INTERFACE_NAME(ILUMCORE_PROXY)

    // Reads the whole file (borrowed) and runs it as a Lua 5.4 chunk; true
    // when it ran to its end. A chunk that fails to load or raises an error is
    // logged (channel "lua") and gives false.
    virtual bool RunScript(IROOT_FILE* file) = 0;

protected:
    ~ILUMCORE_PROXY() = default;
};
