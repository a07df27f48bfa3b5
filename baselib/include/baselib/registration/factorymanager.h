// The factory manager: the twelve start-up phases into which static initialisers
// register init functions, cleanup functions and component factories. The
// framework's host receives the finished table and runs the phases.
#pragma once

#include <cstdint>

struct GCOM_KEY;

namespace PROGRAM_PHASES
{
inline constexpr int Phase_Running = 11;
inline constexpr int NumberOfInitPhases = 12;
} // namespace PROGRAM_PHASES

// The framework's base class for component factories. A factory makes the
// component that serves one interface key; the host destroys what it made.
class COMPONENT_FACTORY
{
public:
    virtual ~COMPONENT_FACTORY() = default;
    // Deletes a component made by Create; null is ignored.
    virtual void Destroy(void* component) = 0;
    // A new component, as the interface pointer of the key it is registered for.
    virtual void* Create() = 0;
};

// A factory for the interface I implemented by IMPL (default-constructible).
template <class I, class IMPL> class COMPONENT_FACTORY_OF : public COMPONENT_FACTORY
{
public:
    void Destroy(void* component) override { delete static_cast<I*>(component); }
    void* Create() override { return static_cast<I*>(new IMPL()); }
};

using INIT_FUNCTION = void (*)(uint32_t argument);
using CLEANUP_FUNCTION = void (*)();

struct INIT_ENTRY
{
    INIT_FUNCTION function;
    int32_t priority;
};

struct FACTORY_RECORD
{
    COMPONENT_FACTORY* factory;
    const GCOM_KEY* key; // the address of the interface's key record
    const char* name;    // implementation name, for example "WIN32_REGISTRY"
    int32_t kind;
};

// A plain growable array that the host reads as {data, count, capacity}.
template <class T> struct PHASE_ARRAY
{
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// One phase's registrations. Never freed.
class PHASE_REGISTRY
{
public:
    // Adds the init function with its priority and the cleanup function, each
    // when it is not null. An init function goes before the first entry of equal
    // or greater priority, so a later one runs before earlier ones of its priority.
    void AddFunctions(INIT_FUNCTION init, CLEANUP_FUNCTION cleanup, int32_t priority);
    // Appends a factory record.
    void AddFactory(COMPONENT_FACTORY* factory, const GCOM_KEY* key, const char* name, int32_t kind);

    const FACTORY_RECORD* GetFactories() const { return factories.data; }
    int GetFactoryCount() const { return factories.count; }
    const INIT_ENTRY* GetInits() const { return inits.data; }
    int GetInitCount() const { return inits.count; }
    const CLEANUP_FUNCTION* GetCleanups() const { return cleanups.data; }
    int GetCleanupCount() const { return cleanups.count; }

    // Calls every init function in array order with argument (null entries of a
    // table filled elsewhere are skipped).
    void RunInits(uint32_t argument) const;
    // Calls every cleanup function in array order, skipping null entries.
    void RunCleanups() const;

    // Shrinks each array's capacity to its count.
    void Finalise();

    // The layout the host reads: init functions, cleanup functions, factories.
    PHASE_ARRAY<INIT_ENTRY> inits;
    PHASE_ARRAY<CLEANUP_FUNCTION> cleanups;
    PHASE_ARRAY<FACTORY_RECORD> factories;
};

class FACTORY_MANAGER
{
public:
    // The registry of phase 0 to 11. A phase outside that range is reported and
    // gives null. With noCreate a phase never used gives null; otherwise it is
    // created empty.
    static PHASE_REGISTRY* GetPhase(int phase, bool noCreate = false);
    // Finalises every existing phase and returns the 12-entry table (entries of
    // phases never used are null); count is set to 12.
    static PHASE_REGISTRY* const* GetPhaseTable(int& count);
};

// Static registration helpers: a namespace-scope object of these types registers
// during static initialisation.
struct PHASE_FUNCTIONS_REGISTRATION
{
    PHASE_FUNCTIONS_REGISTRATION(int phase, INIT_FUNCTION init, CLEANUP_FUNCTION cleanup, int32_t priority)
    {
        if (PHASE_REGISTRY* registry = FACTORY_MANAGER::GetPhase(phase))
            registry->AddFunctions(init, cleanup, priority);
    }
};

struct PHASE_FACTORY_REGISTRATION
{
    PHASE_FACTORY_REGISTRATION(int phase, COMPONENT_FACTORY* factory, const GCOM_KEY* key, const char* name,
                               int32_t kind)
    {
        if (PHASE_REGISTRY* registry = FACTORY_MANAGER::GetPhase(phase))
            registry->AddFactory(factory, key, name, kind);
    }
};
