/*
 * Keeps the checked types and countries that decide which objects the transfer lists show. Static
 * factories register themselves by name, and the registry's first GetAll turns them into
 * categories that live until Reset or exit. A category fills its entries through the port, and its
 * Matches compares an object's type or country with the checked values. A cached all-checked flag
 * short-circuits that test, so RecomputeFlags has to follow a round of SetChecked calls. Entries
 * and flags change under one shared lock.
 */
#include "pages/transfer/transfer_filter_categories.h"

#include <algorithm>
#include <set>

#include "backend/zevr_device.h"
#include "pages/transfer/transfer_filter_port.h"
#include "shell/localization.h"

// Built on the first call, so factories that register during static initialisation find it ready.
// It has to be recursive: GetAll holds it while the type category's constructor takes it again in
// ReplaceEntries.
std::recursive_mutex& TransferFilterLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace
{
FILTER_ENTRY MakeEntry(const std::u16string& category, const std::u16string& display,
                       const std::u16string& value)
{
    FILTER_ENTRY entry;
    entry.category = category;
    entry.displayText = display;
    entry.value.SetString(value);
    return entry;
}

// Ordinal order of the display texts (UTF-16 code units).
void SortByDisplayText(std::vector<FILTER_ENTRY>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FILTER_ENTRY& a, const FILTER_ENTRY& b)
                     { return a.displayText < b.displayText; });
}

bool HasValue(const std::vector<FILTER_ENTRY>& entries, const std::u16string& value)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const FILTER_ENTRY& entry) { return entry.value.AsString() == value; });
}

bool Contains(const std::vector<std::u16string>& values, const std::u16string& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}
} // namespace

// --- CTransferCategory ------------------------------------------------------------

CTransferCategory::CTransferCategory(std::u16string name, bool rebuildOnRefresh)
    : m_name(std::move(name)), m_rebuildOnRefresh(rebuildOnRefresh),
      m_hasPackageStateManager(GetTransferFilterPort().HasPackageStateManager())
{
}

// Changes the entry alone and leaves both cached flags as they were. Unchecking a value while
// m_allChecked is still true has no effect on Matches until RecomputeFlags runs.
bool CTransferCategory::SetChecked(const std::u16string& value, bool checked)
{
    std::lock_guard guard(TransferFilterLock());
    for (FILTER_ENTRY& entry : m_entries)
    {
        if (entry.value.AsString() == value)
        {
            entry.checked = checked;
            return true;
        }
    }
    return false;
}

bool CTransferCategory::AllChecked()
{
    std::lock_guard guard(TransferFilterLock());
    return m_allChecked;
}

bool CTransferCategory::NoneChecked()
{
    std::lock_guard guard(TransferFilterLock());
    return m_noneChecked;
}

// With no entries both flags become true, since all_of and none_of hold for an empty range; a
// category without entries therefore lets objects through.
void CTransferCategory::RecomputeFlags()
{
    std::lock_guard guard(TransferFilterLock());
    m_allChecked = std::all_of(m_entries.begin(), m_entries.end(), [](auto& e) { return e.checked; });
    m_noneChecked = std::none_of(m_entries.begin(), m_entries.end(), [](auto& e) { return e.checked; });
}

// Copies the values out, so that Matches can query the port after this lock is released. If
// m_allChecked is set, values is left untouched; if nothing is checked, the result is true with an
// empty list, which no object can match.
bool CTransferCategory::CheckedValues(std::vector<std::u16string>& values)
{
    std::lock_guard guard(TransferFilterLock());
    if (m_allChecked)
        return false;
    values.clear();
    for (const FILTER_ENTRY& entry : m_entries)
    {
        if (entry.checked)
            values.push_back(entry.value.AsString());
    }
    return true;
}

void CTransferCategory::ReplaceEntries(std::vector<FILTER_ENTRY> entries)
{
    std::lock_guard guard(TransferFilterLock());
    m_entries = std::move(entries);
}

// --- "By Type" --------------------------------------------------------------------

CTypeCategory::CTypeCategory(const std::u16string& name) : CTransferCategory(name, false)
{
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    std::set<std::u16string> known;
    port.GetMimeTypeSet(known);
    std::list<std::pair<std::u16string, std::u16string>> names;
    // Without the manager or the names the entries stay empty and m_allChecked keeps its initial
    // true, so Matches accepts every object.
    if (!m_hasPackageStateManager || !port.GetTypeNames(names))
        return;
    std::vector<FILTER_ENTRY> entries;
    for (const auto& [type, display] : names)
    {
        // Full types are dropped because Matches compares main types: a known "audio" is kept, a
        // known "audio/mpeg" is not.
        if (known.count(type) != 0 && type.find(u'/') == std::u16string::npos)
            entries.push_back(MakeEntry(m_name, display, type));
    }
    SortByDisplayText(entries);
    ReplaceEntries(std::move(entries));
}

// An unresolvable handle is rejected once the category filters, but passes while m_allChecked is
// set, because the port is not asked then.
bool CTypeCategory::Matches(uint32_t handle)
{
    std::vector<std::u16string> checked;
    if (!CheckedValues(checked))
        return true;
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    _ZEVROBJECT object;
    if (!port.GetObjectByHandle(handle, object))
        return false;
    return Contains(checked, GetMimeMainType(port.GetContentType(object)));
}

// --- "By Country" -----------------------------------------------------------------

std::u16string CountryEntryValue(const std::u16string& country)
{
    // find_last_of looks for either character, not the pair: in "Europe, Germany" the last hit is
    // the blank at index 7, so the text from index 8 is returned. A text with neither comes back
    // whole.
    const size_t cut = country.find_last_of(u", ");
    return cut == std::u16string::npos ? country : country.substr(cut + 1);
}

void CContentCountryMap::Build(const std::list<_ZEVROBJECT>& objects)
{
    clear();
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    for (const _ZEVROBJECT& object : objects)
    {
        std::u16string country = port.GetContentCountry(object);
        // An object with a title but no country property counts as a package; one that has the
        // property but yields no text goes to "Others".
        if (country.empty() && object.HasProperty(ZEV_PROP_TITLE) && !object.HasProperty(ZEV_PROP_COUNTRY))
            country = u"Packages";
        (*this)[country.empty() ? std::u16string(u"Others") : country].push_back(object.handle);
    }
}

CCountryCategory::CCountryCategory(const std::u16string& name) : CTransferCategory(name, true)
{
    // The registry rebuilds it once it is made, outside the lock.
}

// New entries start checked, so a rebuild discards earlier unchecking and the final recompute sets
// m_allChecked. Choices have to be applied again afterwards.
void CCountryCategory::Rebuild()
{
    if (!m_hasPackageStateManager)
        return;
    // The lists and the translations are read before the lock is taken: the
    // list worker holds the document's lock while it tests objects.
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    std::vector<FILTER_ENTRY> entries;
    for (int list = 0; list < 3; ++list)
    {
        CContentCountryMap map;
        map.Build(list == 0   ? port.GetDevicePackages()
                  : list == 1 ? port.GetStorePackages()
                              : port.GetContentList());
        for (const auto& [key, handles] : map)
        {
            if (key == u"Others" || key == u"Packages")
                continue;
            // Shortened before the duplicate test, so "Europe, Germany" from one list and
            // "Germany" from another end up as one entry.
            const std::u16string country = CountryEntryValue(key);
            const std::u16string display = port.TranslateText(country);
            // Only countries the localisation knows; each once, whichever list
            // names it, so that one check governs it.
            if (display != country && !HasValue(entries, country))
                entries.push_back(MakeEntry(m_name, display, country));
        }
    }
    entries.push_back(MakeEntry(m_name, port.TranslateText(u"Others"), u""));
    SortByDisplayText(entries);
    ReplaceEntries(std::move(entries));
    RecomputeFlags();
}

bool CCountryCategory::Matches(uint32_t handle)
{
    std::vector<std::u16string> checked;
    if (!CheckedValues(checked))
        return true;
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    _ZEVROBJECT object;
    if (!port.GetObjectByHandle(handle, object))
        return false;
    // Compared in the form the entries hold, so "Europe, Germany" follows "Germany".
    return Contains(checked, CountryEntryValue(port.GetContentCountry(object)));
}

// --- registry ---------------------------------------------------------------------

CTransferCategoryFactory::CTransferCategoryFactory(const std::u16string& name)
{
    // Only the pointer is stored here, since the derived Create cannot be called while the base
    // constructor runs. The registry does not own the factory.
    CTransferCategoryRegistry::Instance().Register(name, this);
}

CTransferCategoryRegistry& CTransferCategoryRegistry::Instance()
{
    static CTransferCategoryRegistry registry;
    return registry;
}

CTransferCategoryRegistry::~CTransferCategoryRegistry()
{
    for (auto& [name, category] : m_categories)
        delete category;
}

void CTransferCategoryRegistry::Register(const std::u16string& name, CTransferCategoryFactory* factory)
{
    std::lock_guard guard(TransferFilterLock());
    m_factories.emplace(name, factory);
}

// Categories are created under the lock but rebuilt after its release, because a rebuild reads
// content through the port. The country category is created empty, so the first call rebuilds it
// even when refresh is false; a later GetAll(false) rebuilds nothing. The result refers to the
// registry's own map.
const CTransferCategoryRegistry::CATEGORIES& CTransferCategoryRegistry::GetAll(bool refresh)
{
    std::vector<CTransferCategory*> rebuild;
    {
        std::lock_guard guard(TransferFilterLock());
        const bool made = m_categoriesMade;
        if (!made)
        {
            for (auto& [name, factory] : m_factories)
                m_categories[name] = factory->Create(name);
            m_categoriesMade = true;
        }
        if (!made || refresh)
        {
            for (auto& [name, category] : m_categories)
            {
                if (category->RebuildOnRefresh())
                    rebuild.push_back(category);
            }
        }
    }
    for (CTransferCategory* category : rebuild)
        category->Rebuild();
    return m_categories;
}

// Deletes the categories, so pointers and entry references obtained earlier must no longer be
// used. The factories stay registered, because their constructors will not run again.
void CTransferCategoryRegistry::Reset()
{
    std::lock_guard guard(TransferFilterLock());
    for (auto& [name, category] : m_categories)
        delete category;
    m_categories.clear();
    m_categoriesMade = false;
}

namespace
{
template <class CATEGORY> class CCategoryFactoryOf final : public CTransferCategoryFactory
{
public:
    using CTransferCategoryFactory::CTransferCategoryFactory;
    CTransferCategory* Create(const std::u16string& name) override { return new CATEGORY(name); }
};
using CTypeCategoryFactory = CCategoryFactoryOf<CTypeCategory>;
using CCountryCategoryFactory = CCategoryFactoryOf<CCountryCategory>;

// Beside the registry, so that a program using it always links them in.
CTypeCategoryFactory g_typeCategoryFactory(u"By Type");
CCountryCategoryFactory g_countryCategoryFactory(u"By Country");
} // namespace
