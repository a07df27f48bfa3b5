/*
 * Gives each distinct file name a small number and finds the name again from it. Register looks a
 * name up in mNumbers and adds it to mNames if it is new; the number is its index there. Get
 * creates the single instance on first use and arranges for its teardown.
 */
#include "baselib/object_system/filename_registry.h"

#include "baselib/object_system/report.h"
#include "baselib/registration/factorymanager.h"

namespace
{
FILENAME_REGISTRY* gInstance = nullptr;
} // namespace

FILENAME_REGISTRY::FILENAME_REGISTRY()
{
    // Takes number 0, so GetName can fall back to the front entry for numbers out of range.
    Register(CSTRING("[Unknown file]"));
}

int FILENAME_REGISTRY::Register(const CSTRING& name)
{
    const std::string_view key(name.c_str(), size_t(name.length()));
    const auto it = mNumbers.find(key);
    if (it != mNumbers.end())
        return it->second;
    const int number = int(mNames.size());
    // Map keys point into these strings, so stored names must not move or change.
    mNames.push_back(name);
    // The key views the stored copy, never the caller's characters.
    const CSTRING& stored = mNames.back();
    const auto inserted = mNumbers.emplace(std::string_view(stored.c_str(), size_t(stored.length())), number);
    if (inserted.first->first.data() != stored.c_str())
        OBJSYS_REPORT("f_it->c_str() == result.first->first");
    return number;
}

const CSTRING& FILENAME_REGISTRY::GetName(int number) const
{
    return number >= 0 && number < int(mNames.size()) ? mNames[size_t(number)] : mNames.front();
}

FILENAME_REGISTRY* FILENAME_REGISTRY::Get()
{
    if (gInstance == nullptr)
    {
        gInstance = new FILENAME_REGISTRY();
        // The base library's teardown (cleanups of start-up phase 0) takes it.
        static bool registered = false;
        // The mark outlives Teardown, so an instance created afterwards does not add the cleanup a
        // second time.
        if (!registered)
        {
            registered = true;
            if (PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(0))
                phase->AddFunctions(nullptr, &FILENAME_REGISTRY::Teardown, 100);
        }
    }
    return gInstance;
}

void FILENAME_REGISTRY::Teardown()
{
    delete gInstance;
    // Reset so that a later Get builds a new registry instead of returning the deleted one.
    gInstance = nullptr;
}
