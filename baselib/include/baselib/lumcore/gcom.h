// Component keys, the component repository and the process-wide repository slot.
//
// A framework service is named by its interface; every interface has one key
// record for the whole process, and the record's address is the key passed to
// every repository call for that interface.
#pragma once

#include <cstdint>

// One per interface, made on the first call of the interface's NAME().
struct GCOM_KEY
{
    uint32_t reserved; // the repository's word; the system never reads or writes it
    const char* name;  // "<interface>::NAME()"
};

// Declares I::NAME() inside the interface I: the address of I's key record.
// The record is a constant-initialised function-local static, so concurrent
// first calls are harmless and every call returns the same address.
#define GCOM_INTERFACE_NAME(I)                                                                               \
    static const GCOM_KEY* NAME()                                                                            \
    {                                                                                                        \
        static const GCOM_KEY key{0, #I "::NAME()"};                                                         \
        return &key;                                                                                         \
    }

struct FACTORY_RECORD;
class PHASE_REGISTRY;

// The framework's component repository. Operations in slot order.
class IREPOSITORY
{
public:
    GCOM_INTERFACE_NAME(IREPOSITORY)

    // The component that serves key, or null when nobody provides one.
    virtual void* Get(const GCOM_KEY* key) = 0;
    // Gives back a pointer from Get for the same key. Null is accepted and ignored.
    virtual void Release(const GCOM_KEY* key, void* component) = 0;
    // Registers component factories.
    virtual void AddFactories(const FACTORY_RECORD* records, int count) = 0;
    // Registers component factories for the given module slot (the system passes 0).
    virtual void AddFactoriesTo(int module, const FACTORY_RECORD* records, int count) = 0;
    // Registers a module by the address of its record.
    virtual void AddModule(const void* moduleRecord) = 0;
    // Hands over the start-up phase table (count entries, 12).
    virtual void AddInitPhases(PHASE_REGISTRY* const* table, int count) = 0;

    // Typed proxies: the same calls with I::NAME() as the key.
    template <class I> I* Get() { return static_cast<I*>(Get(I::NAME())); }
    template <class I> void Release(I* component) { Release(I::NAME(), component); }

protected:
    ~IREPOSITORY() = default;
};

// The process's repository; null until start-up (or InitModule) stores one.
extern IREPOSITORY* g_pRepository;

// The slot itself, so that every user reads the value current at its call.
IREPOSITORY*& GetRepositorySlot();
