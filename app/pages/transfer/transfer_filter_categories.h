// The transfer page's filter categories: "By Type" (the content's main type)
// and "By Country". Each holds one entry per type or country the back end
// knows, with a checked flag; the transfer lists show an object only when
// every category accepts it. The categories are process-wide and shared by
// the list worker, the filter reload and the filter popup, so their state is
// guarded by one lock (TransferFilterLock); whoever walks Entries() holds it.
// No Qt type appears here.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/records/rkvariant.h"
#include "baselib/records/zevobject.h"

// The lock around every category's entries and flags (recursive).
std::recursive_mutex& TransferFilterLock();

struct FILTER_ENTRY
{
    std::u16string category;    // "By Type" or "By Country"
    std::u16string displayText; // shown in the filter popup
    RkVariant value;            // the type key or country text objects are compared with
    bool checked = true;        // objects with this value are shown
};

class CTransferCategory
{
public:
    CTransferCategory(std::u16string name, bool rebuildOnRefresh);
    virtual ~CTransferCategory() = default;

    // Builds the entries again.
    virtual void Rebuild() = 0;
    // The entries, ordered by display text; hold TransferFilterLock while using them.
    virtual std::vector<FILTER_ENTRY>& Entries() { return m_entries; }
    // Whether the object with that back-end handle passes the category.
    virtual bool Matches(uint32_t handle) = 0;
    // Sets the first entry whose value reads as that text; false when none has it.
    virtual bool SetChecked(const std::u16string& value, bool checked);
    virtual std::u16string GetName() { return m_name; }
    // Follow the entries only after RecomputeFlags.
    virtual bool AllChecked();
    virtual bool NoneChecked();
    virtual bool RebuildOnRefresh() { return m_rebuildOnRefresh; }
    virtual void RecomputeFlags();

protected:
    // The checked values when some entry is unchecked; false (every object
    // passes) when all are checked.
    bool CheckedValues(std::vector<std::u16string>& values);
    void ReplaceEntries(std::vector<FILTER_ENTRY> entries);

    std::u16string m_name;
    std::vector<FILTER_ENTRY> m_entries;
    bool m_allChecked = true;
    bool m_noneChecked = false;
    bool m_rebuildOnRefresh = false;
    bool m_hasPackageStateManager = false;
};

// "By Type": entries of the package-state manager's type names that the back
// end knows and that are main types; built once.
class CTypeCategory : public CTransferCategory
{
public:
    explicit CTypeCategory(const std::u16string& name);
    void Rebuild() override {}
    bool Matches(uint32_t handle) override;
};

// "By Country": the countries of the device's, the store's and the update
// disc's content that the localisation knows, and "Others" (empty value) for
// objects without a country; rebuilt on every refresh.
class CCountryCategory : public CTransferCategory
{
public:
    explicit CCountryCategory(const std::u16string& name);
    void Rebuild() override;
    bool Matches(uint32_t handle) override;
};

// The country texts of a content list, each with the handles filed under it
// ("Others" without a country, "Packages" for a package without one).
class CContentCountryMap : public std::map<std::u16string, std::list<uint32_t>>
{
public:
    void Build(const std::list<_ZEVROBJECT>& objects);
};

// The part of a country text the entries hold: after its last comma or
// blank ("Europe, Germany" gives "Germany").
std::u16string CountryEntryValue(const std::u16string& country);

class CTransferCategoryFactory
{
public:
    // Registers the factory under name (the first registration of a name wins).
    explicit CTransferCategoryFactory(const std::u16string& name);
    virtual ~CTransferCategoryFactory() = default;
    virtual CTransferCategory* Create(const std::u16string& name) = 0;
};

class CTransferCategoryRegistry
{
public:
    using CATEGORIES = std::map<std::u16string, CTransferCategory*>;

    static CTransferCategoryRegistry& Instance();
    virtual ~CTransferCategoryRegistry();

    void Register(const std::u16string& name, CTransferCategoryFactory* factory);
    // The categories by name ("By Country" before "By Type"), made on the first
    // call; later calls with refresh rebuild those that rebuild on refresh.
    const CATEGORIES& GetAll(bool refresh);
    // Drops the categories made, so that the next GetAll makes them again
    // from the back end (tests give a new port).
    void Reset();

private:
    CTransferCategoryRegistry() = default;

    std::map<std::u16string, CTransferCategoryFactory*> m_factories;
    CATEGORIES m_categories;
    bool m_categoriesMade = false;
};
