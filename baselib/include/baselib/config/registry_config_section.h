#pragma once
// REGISTRY_CONFIG_SECTION: a CONFIG_SECTION on the current user's registry,
// key HKEY_CURRENT_USER\<root path>\<section path>. Read-only until
// SetReadOnly(false); values of up to 255 characters are read.
//
// A key with "\" reaches into a sub-key: the part before the last "\" is
// appended to the section path as it stands (so "\a\b" is the value b of
// <section>\a), the part after it is the value name.
#include <map>
#include <memory>

#include "baselib/config/config_section.h"

class REGISTRY_CONFIG_SECTION : public CONFIG_SECTION
{
public:
    // rootPath relative to HKEY_CURRENT_USER (for example "SOFTWARE"), and
    // sectionPath relative to it (for example "Ako8").
    REGISTRY_CONFIG_SECTION(const WSTRING& rootPath, const WSTRING& sectionPath);
    ~REGISTRY_CONFIG_SECTION() override;

    void EnumValues(std::set<WSTRING>& names) override;
    void EnumSections(std::set<WSTRING>& names) override;
    // Sub-sections are kept by the parent and share its read-only flag.
    CONFIG_SECTION* GetSection(const WSTRING& name, bool create) override;

    // Fails at once for a key whose last read failed, until it is written.
    bool GetString(const WSTRING& key, WSTRING& out) override;
    // A REG_DWORD (any 4-byte value) as it is; a text by the text rule, so
    // what SetInt and SetDWORD wrote reads back either way.
    bool GetDWORD(const WSTRING& key, uint32_t& out) override;
    // Writes do nothing and fail while the section is read-only.
    bool SetString(const WSTRING& key, const WSTRING& value) override;
    bool SetDWORD(const WSTRING& key, uint32_t value) override;
    bool DeleteValue(const WSTRING& key) override;

    // Deletes the sub-key of that name (which must have no sub-keys of its
    // own), whatever the read-only flag; a kept sub-section object stays.
    virtual bool DeleteSection(const WSTRING& name);
    virtual void SetReadOnly(bool readOnly);

    const WSTRING& GetRootPath() const { return m_rootPath; }
    const WSTRING& GetSectionPath() const { return m_sectionPath; }

private:
    struct VALUE_PLACE;
    bool Locate(const WSTRING& key, VALUE_PLACE& place) const;
    bool Read(const WSTRING& key, DWORD* type, BYTE* buffer, DWORD* size);
    bool Write(const WSTRING& key, DWORD type, const BYTE* data, DWORD size);

    std::set<WSTRING> m_missing;
    std::map<WSTRING, std::unique_ptr<REGISTRY_CONFIG_SECTION>> m_sections;
    bool m_readOnly = true;
    WSTRING m_rootPath;
    WSTRING m_sectionPath;
};
