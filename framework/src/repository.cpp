// The repository: components by interface key, the registered factories and the
// host that runs the start-up phases.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/registration/factorymanager.h"
#include "blowfish.h"
#include "file_systems.h"
#include "framework/gcom_init.h"
#include "lumcore_proxy.h"
#include "system_model.h"
#include "thread_server.h"
#include "time_manager.h"
#include "variant_server.h"

namespace framework
{
namespace
{

// A record is in one of two forms: a framework component has its object from the start and no
// factory, and a registered one has a factory and stays without an object until the first Get.
struct COMPONENT
{
    void* object = nullptr;
    COMPONENT_FACTORY* factory = nullptr; // null for the framework's own components
    // The name from the factory record that won the key; it stays null for the framework's own
    // components.
    const char* implementation = nullptr;
    int references = 0;
};

class REPOSITORY final : public IREPOSITORY
{
public:
    // The framework's own components take their keys before a factory can be registered, so
    // AddFactories finds those records filled and leaves them alone. Each pointer is cast to its
    // interface before it becomes void*, because a caller can only cast it back to that same
    // interface type.
    REPOSITORY()
    {
        Provide(ITHREAD_SERVER::NAME(), static_cast<ITHREAD_SERVER*>(&mThreadServer));
        Provide(IVARIANT_SERVER::NAME(), static_cast<IVARIANT_SERVER*>(&mVariantServer));
        Provide(ITIME_MANAGER::NAME(), static_cast<ITIME_MANAGER*>(&mTimeManager));
        Provide(IBLOWFISHFACTORY::NAME(), static_cast<IBLOWFISHFACTORY*>(&mBlowfishFactory));
        Provide(ISYSMODEL::NAME(), static_cast<ISYSMODEL*>(&mSystemModel));
        Provide(ILUMCORE_PROXY::NAME(), static_cast<ILUMCORE_PROXY*>(&mLumcoreProxy));
        Provide(IROOTDIR_FACTORY::NAME(), static_cast<IROOTDIR_FACTORY*>(&mRootDirFactory));
        Provide(IFILESYS::NAME(), static_cast<IFILESYS*>(&mFileSys));
        Provide(ISYSCONFIG::NAME(), static_cast<ISYSCONFIG*>(&mSysConfig));
        Provide(ILOCALIZATION::NAME(), static_cast<ILOCALIZATION*>(&mLocalization));
    }

    // Finds the component by the text of the key's name, so two GCOM_KEY objects with equal names
    // reach the same component. A successful call adds one reference, to be paired with Release.
    void* Get(const GCOM_KEY* key) override
    {
        if (key == nullptr || key->name == nullptr)
            return nullptr;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        auto it = mComponents.find(key->name);
        if (it == mComponents.end())
            return nullptr;
        COMPONENT& component = it->second;
        if (component.object == nullptr)
        {
            // Made once and kept until GCOMDone: callers acquire per call.
            if (component.factory == nullptr || mDone)
                return nullptr;
            // Create runs with mLock held; the lock is recursive, so a factory may call Get for
            // other components on this thread. The reference to the record stays valid meanwhile,
            // since inserting into a std::map does not move its nodes. After a null result the
            // next Get tries again.
            component.object = component.factory->Create();
            if (component.object == nullptr)
                return nullptr;
        }
        ++component.references;
        return component.object;
    }

    // Only lowers the count: at zero the object stays alive for the next Get. A pointer that is
    // not the key's current object, or a release beyond the count, changes nothing.
    void Release(const GCOM_KEY* key, void* object) override
    {
        if (key == nullptr || key->name == nullptr || object == nullptr)
            return;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        auto it = mComponents.find(key->name);
        if (it != mComponents.end() && it->second.object == object && it->second.references > 0)
            --it->second.references;
    }

    // Incomplete records are skipped one by one and the rest still register. The factory and name
    // pointers are stored as they are, so what they point to must outlive the repository's use of
    // them.
    void AddFactories(const FACTORY_RECORD* records, int count) override
    {
        if (records == nullptr)
            return;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        for (int i = 0; i < count; ++i)
        {
            const FACTORY_RECORD& record = records[i];
            if (record.factory == nullptr || record.key == nullptr || record.key->name == nullptr)
                continue;
            // The first provider of a key keeps it; the same record handed over
            // twice (to a module slot and to the repository) registers once.
            COMPONENT& component = mComponents[record.key->name];
            if (component.factory == nullptr && component.object == nullptr)
            {
                component.factory = record.factory;
                component.implementation = record.name;
            }
        }
    }

    void AddFactoriesTo(int module, const FACTORY_RECORD* records, int count) override
    {
        AddFactories(records, count);
    }

    void AddModule(const void* moduleRecord) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (moduleRecord != nullptr)
            mModules.push_back(moduleRecord);
    }

    // Runs the phases at once, 0 to 11: a phase's factories are registered
    // before its init functions run, each with the phase number as argument.
    void AddInitPhases(PHASE_REGISTRY* const* table, int count) override
    {
        if (table == nullptr)
            return;
        // A longer table is cut to NumberOfInitPhases; a shorter one runs just the phases it has.
        const int phases =
            count < PROGRAM_PHASES::NumberOfInitPhases ? count : PROGRAM_PHASES::NumberOfInitPhases;
        {
            std::lock_guard<std::recursive_mutex> lock(mLock);
            // The phases run once; a table handed over again is ignored.
            if (mDone || mPhasesRun)
                return;
            mPhasesRun = true;
            // The pointers are copied for Done, so the caller's table may go away after this call,
            // but the registries may not. The lock ends with this block, so that init functions
            // run without it and other threads can use the repository meanwhile.
            mPhases.assign(table, table + phases);
        }
        for (int phase = 0; phase < phases; ++phase)
        {
            const PHASE_REGISTRY* registry = table[phase];
            if (registry == nullptr)
                continue;
            AddFactories(registry->GetFactories(), registry->GetFactoryCount());
            registry->RunInits(static_cast<uint32_t>(phase));
        }
    }

    // Ends things in the reverse of their start: cleanups from the last phase to the first, then
    // the factory-made components, then the framework thread.
    void Done()
    {
        std::vector<PHASE_REGISTRY*> phases;
        {
            std::lock_guard<std::recursive_mutex> lock(mLock);
            if (mDone)
                return;
            // Set before the cleanups run: they can still get components that exist, but Get makes
            // no new ones from here on.
            mDone = true;
            phases.swap(mPhases);
        }
        for (auto it = phases.rbegin(); it != phases.rend(); ++it)
        {
            const PHASE_REGISTRY* registry = *it;
            if (registry == nullptr)
                continue;
            registry->RunCleanups();
        }
        {
            std::lock_guard<std::recursive_mutex> lock(mLock);
            // Components go in the order of their names, whatever their reference counts.
            // Framework components have no factory and are skipped, as they are members of this
            // object.
            for (auto& [name, component] : mComponents)
            {
                if (component.factory != nullptr && component.object != nullptr)
                {
                    component.factory->Destroy(component.object);
                    component.object = nullptr;
                    component.references = 0;
                }
            }
        }
        // Called with mLock free again, so a call still running on the framework thread can enter
        // the repository while that thread is being stopped.
        mThreadServer.Stop();
    }

private:
    void Provide(const GCOM_KEY* key, void* object)
    {
        COMPONENT& component = mComponents[key->name];
        component.object = object;
    }

    std::recursive_mutex mLock;
    std::map<std::string, COMPONENT> mComponents;
    std::vector<const void*> mModules;
    std::vector<PHASE_REGISTRY*> mPhases;
    bool mPhasesRun = false;
    bool mDone = false;
    THREAD_SERVER mThreadServer;
    VARIANT_SERVER mVariantServer;
    TIME_MANAGER mTimeManager;
    BLOWFISH_FACTORY mBlowfishFactory;
    SYSTEM_MODEL mSystemModel;
    LUMCORE_PROXY mLumcoreProxy;
    // Must stay declared before mFileSys, and mFileSys before mSysConfig and mLocalization:
    // members are built in declaration order and each of these is given a reference to an earlier
    // one.
    ROOTDIR_FACTORY mRootDirFactory;
    FILESYS mFileSys{mRootDirFactory};
    SYSCONFIG mSysConfig{mFileSys};
    LOCALIZATION mLocalization{mFileSys};
};

// Never destroyed: at exit the factories' objects may already be gone, so the
// components are ended only by GCOMDone; the idle framework thread ends with the
// process.
REPOSITORY& Repository()
{
    static REPOSITORY* repository = new REPOSITORY();
    return *repository;
}

} // namespace
} // namespace framework

// Repeated calls return the same repository, also after GCOMDone, which does not reset it.
IREPOSITORY* GCOMInit()
{
    return &framework::Repository();
}

void GCOMDone()
{
    framework::Repository().Done();
}
