/*
 * Keeps one process-wide table that turns a grouping name into the object that captions transfer
 * list rows, and maps the saved setting to and from it. The factories at the end of the file
 * register themselves while static objects are built; the first lookup then asks each registered
 * factory for its grouper. The type and country groupers look the handle up through the filter
 * port on each call, so nothing about an object is cached here.
 */
#include "pages/transfer/transfer_groupers.h"

#include "pages/transfer/transfer_filter_port.h"
#include "shell/localization.h"

CTransferGrouperFactory::CTransferGrouperFactory(const std::u16string& name)
{
    // Only the pointer is stored: Create is still pure virtual while this base constructor runs,
    // so it must not be called before the derived factory is complete.
    CTransferGrouperRegistry::Instance().Register(name, this);
}

CTransferGrouperRegistry& CTransferGrouperRegistry::Instance()
{
    // Made on the first registration, which a static factory makes at start.
    static CTransferGrouperRegistry registry;
    return registry;
}

CTransferGrouperRegistry::~CTransferGrouperRegistry()
{
    // Only the groupers are owned. The static factories are destroyed before the registry, so
    // m_factories must not be followed here.
    for (auto& [name, grouper] : m_groupers)
        delete grouper;
}

void CTransferGrouperRegistry::Register(const std::u16string& name, CTransferGrouperFactory* factory)
{
    std::lock_guard guard(m_lock);
    m_factories.emplace(name, factory);
}

const CTransferGrouperRegistry::GROUPERS& CTransferGrouperRegistry::GetGroupers()
{
    std::lock_guard guard(m_lock);
    if (!m_groupersMade)
    {
        for (auto& [name, factory] : m_factories)
            m_groupers[name] = factory->Create(name);
        m_groupersMade = true;
    }
    // The caller reads this reference after the lock is released, which relies on the map being
    // filled once and then left unchanged.
    return m_groupers;
}

CTransferGrouper* CTransferGrouperRegistry::Find(const std::u16string& name)
{
    const GROUPERS& groupers = GetGroupers();
    auto found = groupers.find(name);
    return found != groupers.end() ? found->second : nullptr;
}

std::u16string CNoGroupingGrouper::GetGroupName(uint32_t)
{
    return u"All contents";
}

std::u16string CGroupByTypeGrouper::GetGroupName(uint32_t handle)
{
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    _ZEVROBJECT object;
    if (!port.GetObjectByHandle(handle, object))
        return u"Others";
    return GetMimeMainType(port.GetContentType(object));
}

std::u16string CGroupByCountryGrouper::GetGroupName(uint32_t handle)
{
    TRANSFER_FILTER_PORT& port = GetTransferFilterPort();
    _ZEVROBJECT object;
    if (!port.GetObjectByHandle(handle, object))
        return u"Others";
    std::u16string country = port.GetContentCountry(object);
    return country.empty() ? std::u16string(u"Others") : country;
}

CTransferGrouper* LoadTransferGrouping()
{
    std::u16string name = GetTransferFilterPort().ReadGrouping();
    if (name.empty())
        name = kGroupingByCountry;
    CTransferGrouperRegistry& registry = CTransferGrouperRegistry::Instance();
    if (CTransferGrouper* grouper = registry.Find(name))
        return grouper;
    // A stored "By Size", for example, finds nothing, and the smallest key of the map, "By
    // Country", is taken.
    const CTransferGrouperRegistry::GROUPERS& groupers = registry.GetGroupers();
    return groupers.empty() ? nullptr : groupers.begin()->second;
}

CTransferGrouper* SaveTransferGrouping(const std::u16string& name)
{
    CTransferGrouper* grouper = CTransferGrouperRegistry::Instance().Find(name);
    if (grouper != nullptr)
        GetTransferFilterPort().WriteGrouping(grouper->GetName());
    return grouper;
}

namespace
{
template <class GROUPER> class CGrouperFactoryOf final : public CTransferGrouperFactory
{
public:
    using CTransferGrouperFactory::CTransferGrouperFactory;
    CTransferGrouper* Create(const std::u16string& name) override { return new GROUPER(name); }
};

using CNoGroupingFactory = CGrouperFactoryOf<CNoGroupingGrouper>;
using CGroupByTypeFactory = CGrouperFactoryOf<CGroupByTypeGrouper>;
using CGroupByCountryFactory = CGrouperFactoryOf<CGroupByCountryGrouper>;

// In this file, beside the registry, so that a program using the registry
// always links them in. Made in this order at start.
CNoGroupingFactory g_noGroupingFactory(kGroupingNone);
// The map sorts by name, so the registration order does not affect that fallback.
CGroupByTypeFactory g_groupByTypeFactory(kGroupingByType);
CGroupByCountryFactory g_groupByCountryFactory(kGroupingByCountry);
} // namespace
