// The transfer lists' groupers: each gives the group caption of a content
// object. Factories register themselves by name at start ("No Grouping",
// "By Type", "By Country"); the registry makes one grouper per factory on
// first use and keeps them for the process. The user's choice is the settings
// key's "trGrouping". No Qt type appears here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CTransferGrouper
{
public:
    explicit CTransferGrouper(std::u16string name) : m_name(std::move(name)) {}
    virtual ~CTransferGrouper() = default;
    // The group caption key of the back-end object with that handle.
    virtual std::u16string GetGroupName(uint32_t handle) = 0;
    // The name the grouper was made with.
    virtual std::u16string GetName() { return m_name; }

private:
    std::u16string m_name;
};

class CTransferGrouperFactory
{
public:
    // Registers the factory under name (the first registration of a name wins).
    explicit CTransferGrouperFactory(const std::u16string& name);
    virtual ~CTransferGrouperFactory() = default;
    virtual CTransferGrouper* Create(const std::u16string& name) = 0;
};

class CTransferGrouperRegistry
{
public:
    using GROUPERS = std::map<std::u16string, CTransferGrouper*>;

    static CTransferGrouperRegistry& Instance();
    virtual ~CTransferGrouperRegistry();

    // A name already present keeps its first factory. Factories registered
    // after the first GetGroupers get no grouper.
    void Register(const std::u16string& name, CTransferGrouperFactory* factory);
    // The groupers by name (ordinal order: "By Country", "By Type", "No Grouping"),
    // made from the factories on the first call.
    const GROUPERS& GetGroupers();
    // The grouper of that name; null when none is registered under it.
    CTransferGrouper* Find(const std::u16string& name);

private:
    CTransferGrouperRegistry() = default;

    std::recursive_mutex m_lock;
    std::map<std::u16string, CTransferGrouperFactory*> m_factories;
    GROUPERS m_groupers;
    bool m_groupersMade = false;
};

// "No Grouping": every object under "All contents".
class CNoGroupingGrouper : public CTransferGrouper
{
public:
    using CTransferGrouper::CTransferGrouper;
    std::u16string GetGroupName(uint32_t handle) override;
};

// "By Type": the main type of the object's content type ("x-map"), "Others"
// for an object the back end does not know.
class CGroupByTypeGrouper : public CTransferGrouper
{
public:
    using CTransferGrouper::CTransferGrouper;
    std::u16string GetGroupName(uint32_t handle) override;
};

// "By Country": the object's country, "Others" without one or for an object
// the back end does not know.
class CGroupByCountryGrouper : public CTransferGrouper
{
public:
    using CTransferGrouper::CTransferGrouper;
    std::u16string GetGroupName(uint32_t handle) override;
};

// The grouping names the popup offers, in its radio order.
inline constexpr const char16_t* kGroupingByCountry = u"By Country";
inline constexpr const char16_t* kGroupingByType = u"By Type";
inline constexpr const char16_t* kGroupingNone = u"No Grouping";

// The stored choice ("trGrouping"): an empty or missing value means "By
// Country"; a name no grouper has gives the first grouper of the map (nothing
// is written back). Never null while a grouper is registered.
CTransferGrouper* LoadTransferGrouping();
// The grouper of that name, whose name is then written to "trGrouping"; an
// unknown name writes nothing and answers null (the caller keeps its grouper).
CTransferGrouper* SaveTransferGrouping(const std::u16string& name);
