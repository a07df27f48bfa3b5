// OBJECT: the base of every script object (variables, event hooks, arrays,
// dictionaries), with its reference count, name, flag bits and the one
// interface through which callers read and write properties, call methods
// and enumerate properties by TOKEN.
//
// Calling convention: the caller pushes the arguments on a VALUE_STACK and
// builds a FRAME over them; Call appends its results after the arguments and
// returns their number (-2: method not handled, nothing pushed); the caller's
// FinishFrame then leaves only the results, in the arguments' place.
#pragma once

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/object_system/destroy_handler.h"
#include "baselib/object_system/token.h"
#include "baselib/object_system/value.h"

class VALUE_STACK;
class PROPERTY_ENUMERATOR;

// Interface ids: properties that answer the object itself as a tag-17 value.
constexpr TOKEN EVENT_HOOK_INTERFACE_ID = 0xC045484Bu;
constexpr TOKEN ARRAY_INTERFACE_ID = 0xC0415252u;
constexpr TOKEN DICT_INTERFACE_ID = 0xC0444954u;
constexpr TOKEN OBJECT_TYPE_TAG_ID = 0xC0005454u;

// The arguments of one call: NumParams values from FirstParam of the stack.
struct FRAME
{
    // Over the top numParams values of stack; wanted < 0: all results.
    FRAME(VALUE_STACK& stack, int32_t numParams, int32_t wanted = -1);

    VALUE& Arg(int32_t i) const;

    VALUE_STACK& Stack;
    int32_t FirstParam;
    int32_t NumParams;
    int32_t Wanted;
};

// Leaves the results of a call (n of them, negative counting as 0, cut to
// the wanted number) in the place of its arguments; the number left.
int FinishFrame(FRAME& frame, int n);

class OBJECT
{
public:
    // Kinds given to the constructor.
    static constexpr uint32_t KIND_VARIABLE = 3;
    static constexpr uint32_t KIND_LIBRARY = 6;
    // Property flag bits.
    static constexpr uint32_t PROPERTY_READ = 1;
    static constexpr uint32_t PROPERTY_WRITE = 2;
    static constexpr uint32_t PROPERTY_CALLABLE = 4;
    static constexpr uint32_t PROPERTY_UNKNOWN = 32;
    // The count the header word has room for.
    static constexpr uint32_t MAX_REFERENCES = 4095;

    explicit OBJECT(uint32_t kind);

    virtual const char* GetClassName() { return nullptr; }
    virtual CSTRING GetName();
    virtual void* QueryPointer() { return nullptr; }
    virtual bool GetProperty(TOKEN key, VALUE* out) { return false; }
    virtual bool SetProperty(TOKEN key, const VALUE& value) { return false; }
    virtual int Call(TOKEN method, FRAME& frame) { return -2; }
    virtual PROPERTY_ENUMERATOR* CreateEnumerator() { return nullptr; }
    virtual uint32_t GetPropertyFlags(TOKEN key) { return PROPERTY_UNKNOWN; }
    // Tells the watchers first.
    virtual ~OBJECT();

    void AddRef();
    // The last reference deletes the object.
    void Release();
    uint32_t GetRefCount() const { return mRefCount; }

    void SetName(const char* name);
    void SetName(const CSTRING& name);
    TOKEN GetNameToken() const { return mName; }
    // The name, else the class name, else "[Unnamed]".
    const char* GetNameText();

    // The tag-17 pointer the property id answers, or null.
    void* QueryInterface(TOKEN id);
    bool IsCallable() { return (GetPropertyFlags(TOKENS::__call) & PROPERTY_CALLABLE) != 0; }
    // Calls __call with every value of the stack as argument; the number of
    // results left on the stack.
    int CallAsFunction(VALUE_STACK& stack, int32_t wanted);
    void CallWithoutArguments();
    // __WHICH when answered, else the object itself.
    void GetIdentity(VALUE& out);
    bool Equals(OBJECT* other);
    bool Equals(OBJECT* other, const VALUE& otherIdentity);

    uint32_t GetKind() const { return mHeader >> 28; }
    // The fifteen flag bits for the derived classes, as values (1 .. 0x4000).
    uint32_t GetFlags() const { return (mHeader >> 12) & 0x7FFF; }
    bool HasFlag(uint32_t flag) const { return (GetFlags() & flag) != 0; }
    void SetFlag(uint32_t flag, bool on);
    bool HasWatchers() const { return (mHeader & (1u << 27)) != 0; }

    // --- destruction watchers (a process-wide registry)
    static void AddWatcher(OBJECT* object, OBJECT_WATCHER* watcher, bool owned);
    static void RemoveWatchers(OBJECT* object, const void* key);
    static void AddGlobalWatcher(OBJECT_WATCHER* watcher);
    static void RemoveGlobalWatchers(const void* key);
    // Deletes the registry with its owned watchers (teardown, tests).
    static void DestroyWatchRegistry();

    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

private:
    uint32_t mReserved = 0;
    // Bits 12-26 flags, bit 27 watchers, bits 28-31 kind. The count lives in
    // a word of its own so that it never wraps.
    uint32_t mHeader;
    uint32_t mRefCount = 1;
    TOKEN mName = 0;
};

// A counted reference holder.
class OBJECT_REF
{
public:
    OBJECT_REF() = default;
    // addRef false: takes over a reference the caller holds.
    explicit OBJECT_REF(OBJECT* object, bool addRef = true) : p_(object)
    {
        if (p_ != nullptr && addRef)
            p_->AddRef();
    }
    OBJECT_REF(const OBJECT_REF& other) : OBJECT_REF(other.p_) {}
    OBJECT_REF(OBJECT_REF&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    OBJECT_REF& operator=(OBJECT_REF other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~OBJECT_REF()
    {
        if (p_ != nullptr)
            p_->Release();
    }

    OBJECT* get() const { return p_; }
    // Reported on an empty holder.
    OBJECT* operator->() const;
    explicit operator bool() const { return p_ != nullptr; }

private:
    OBJECT* p_ = nullptr;
};
