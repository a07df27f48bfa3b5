/*
 * Collects init functions, cleanup functions and factories for each program phase and hands the
 * whole table to a host. GetPhase creates a registry on demand, the Add methods fill its arrays,
 * and GetPhaseTable trims them before giving the table out. Inits run by rising priority, cleanups
 * in the order they were added.
 */
#include "baselib/registration/factorymanager.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "baselib/debugtools/assert.h"

namespace
{

constexpr int kGrowStep = 100;

// Makes room for one more entry; false when no memory was left (the entry is dropped).
template <class T> bool Reserve(PHASE_ARRAY<T>& array)
{
    // realloc moves the entries as raw bytes, which only such types allow.
    static_assert(std::is_trivially_copyable_v<T>);
    if (array.count < array.capacity)
        return true;
    const int32_t capacity = array.capacity + kGrowStep;
    void* data = std::realloc(array.data, sizeof(T) * static_cast<size_t>(capacity));
    // The old block is still valid then, so the entries already stored survive.
    if (data == nullptr)
        return false;
    array.data = static_cast<T*>(data);
    array.capacity = capacity;
    return true;
}

template <class T> void Shrink(PHASE_ARRAY<T>& array)
{
    // An empty array is left alone, since realloc to size 0 may free the block. After trimming 3
    // entries, the next addition grows the capacity to 103.
    if (array.capacity == array.count || array.count == 0)
        return;
    if (void* data = std::realloc(array.data, sizeof(T) * static_cast<size_t>(array.count)))
    {
        array.data = static_cast<T*>(data);
        array.capacity = array.count;
    }
}

PHASE_REGISTRY** PhaseTable()
{
    // Zero-filled at first use and never freed: the host keeps reading it.
    static PHASE_REGISTRY* table[PROGRAM_PHASES::NumberOfInitPhases] = {};
    return table;
}

} // namespace

void PHASE_REGISTRY::AddFunctions(INIT_FUNCTION init, CLEANUP_FUNCTION cleanup, int32_t priority)
{
    if (init != nullptr && Reserve(inits))
    {
        int at = 0;
        // Stops at the first entry of equal or higher priority. Adding 5 to 1, 5, 5 gives place 1,
        // so among equals the latest one added runs first.
        while (at < inits.count && inits.data[at].priority < priority)
            ++at;
        std::memmove(inits.data + at + 1, inits.data + at,
                     sizeof(INIT_ENTRY) * static_cast<size_t>(inits.count - at));
        inits.data[at] = INIT_ENTRY{init, priority};
        ++inits.count;
    }
    if (cleanup != nullptr && Reserve(cleanups))
        cleanups.data[cleanups.count++] = cleanup;
}

void PHASE_REGISTRY::AddFactory(COMPONENT_FACTORY* factory, const GCOM_KEY* key, const char* name,
                                int32_t kind)
{
    // Only the pointers are kept, so the factory, key and name must outlive the registry.
    if (Reserve(factories))
        factories.data[factories.count++] = FACTORY_RECORD{factory, key, name, kind};
}

void PHASE_REGISTRY::RunInits(uint32_t argument) const
{
    for (int i = 0; i < inits.count; ++i)
        if (inits.data[i].function != nullptr)
            inits.data[i].function(argument);
}

void PHASE_REGISTRY::RunCleanups() const
{
    for (int i = 0; i < cleanups.count; ++i)
        if (cleanups.data[i] != nullptr)
            cleanups.data[i]();
}

void PHASE_REGISTRY::Finalise()
{
    Shrink(inits);
    Shrink(cleanups);
    Shrink(factories);
}

// Returns null for a phase out of range, and for an unused one if noCreate is set.
PHASE_REGISTRY* FACTORY_MANAGER::GetPhase(int phase, bool noCreate)
{
    ASSERT(phase <= (int)PROGRAM_PHASES::Phase_Running);
    PHASE_REGISTRY** table = PhaseTable();
    if (phase < 0 || phase >= PROGRAM_PHASES::NumberOfInitPhases)
    {
        ASSERT_MSG(false, "Phase>=PROGRAM_PHASES::NumberOfInitPhases");
        return nullptr;
    }
    if (table[phase] == nullptr && !noCreate)
        table[phase] = new PHASE_REGISTRY();
    return table[phase];
}

// count is the full table length, and phases without a registry are null. Later additions may move
// the arrays that were trimmed here.
PHASE_REGISTRY* const* FACTORY_MANAGER::GetPhaseTable(int& count)
{
    PHASE_REGISTRY** table = PhaseTable();
    for (int i = 0; i < PROGRAM_PHASES::NumberOfInitPhases; ++i)
        if (table[i] != nullptr)
            table[i]->Finalise();
    count = PROGRAM_PHASES::NumberOfInitPhases;
    return table;
}
