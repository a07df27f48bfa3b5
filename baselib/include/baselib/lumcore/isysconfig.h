// The framework's system configuration: values by section and key, and values
// read from ini files of a file system.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/path.h"

class ISYSCONFIG
{
public:
    GCOM_INTERFACE_NAME(ISYSCONFIG)

    // Section and key compare without regard to case. A missing value gives
    // the default; GetInt of a value that is not a whole number gives 0.
    virtual WSTRING GetString(const WSTRING& section, const WSTRING& key, const WSTRING& def) = 0;
    virtual int GetInt(const WSTRING& section, const WSTRING& key, int def) = 0;
    virtual void SetString(const WSTRING& section, const WSTRING& key, const WSTRING& value) = 0;
    // A value of an ini file (UTF-16 LE with its mark) of the named file system
    // (IFILESYS), read case-insensitively; the default when the file or the
    // value is missing.
    virtual WSTRING GetFileValue(const char* fileSystem, const UTF8_PATH& file, const WSTRING& section,
                                 const WSTRING& key, const WSTRING& def) = 0;

protected:
    ~ISYSCONFIG() = default;
};
