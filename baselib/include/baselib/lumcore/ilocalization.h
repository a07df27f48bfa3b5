// The framework's localisation service: translations from the language pack
// mounted in the file system "app".
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/lumcore/gcom.h"

class ILOCALIZATION
{
public:
    GCOM_INTERFACE_NAME(ILOCALIZATION)

    // Reads the dictionary "i18n/Dictionary.lang" of the pack that "app" serves
    // (an empty name), or of "<name>/i18n/Dictionary.lang"; false when there is
    // none, and then nothing translates.
    virtual bool Load(const WSTRING& name) = 0;
    // Forgets the loaded dictionary.
    virtual void Reset() = 0;
    // The translation of key into out; false when there is none.
    virtual bool Lookup(const WSTRING& key, WSTRING& out) = 0;

protected:
    ~ILOCALIZATION() = default;
};
