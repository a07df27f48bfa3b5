/*
 * Gives objects their counted lifetime, names, calls through a value stack, identity tests and
 * watchers that hear of their destruction. Release deletes the object on its last reference, and
 * the destructor then passes it to the watchers kept in one registry shared by the process. A call
 * wraps the top of a VALUE_STACK in a FRAME, runs Call, and FinishFrame replaces the arguments
 * with the results.
 */
#include "baselib/object_system/object.h"

#include <unordered_map>
#include <vector>

#include "baselib/object_system/report.h"
#include "baselib/object_system/tuple.h"
#include "baselib/text/tokenizer.h"

namespace
{
// Watchers per object and process-wide ones; made by the first watcher.
struct WATCH_REGISTRY
{
    std::vector<OBJECT_WATCHER*> global;
    std::unordered_map<OBJECT*, OBJECT_DESTROY_HANDLER> perObject;
};
WATCH_REGISTRY* gRegistry = nullptr;

WATCH_REGISTRY& Registry()
{
    if (gRegistry == nullptr)
        gRegistry = new WATCH_REGISTRY();
    return *gRegistry;
}

void NotifyWatchers(OBJECT* object)
{
    // Read directly instead of through Registry(), so a dying object does not create a registry.
    if (gRegistry == nullptr)
        return;
    auto it = gRegistry->perObject.find(object);
    if (it != gRegistry->perObject.end())
    {
        OBJECT_DESTROY_HANDLER& handlers = it->second;
        for (int i = handlers.GetCount() - 1; i >= 0; --i)
            handlers.GetAt(i)->OnObjectDestroyed(object);
        // Owned handlers go with the entry; look again, a handler may have
        // changed the map.
        it = gRegistry->perObject.find(object);
        if (it != gRegistry->perObject.end())
            gRegistry->perObject.erase(it);
    }
    // Walks a copy, so a handler can add or remove global watchers without invalidating the
    // iterators.
    const std::vector<OBJECT_WATCHER*> global = gRegistry->global;
    for (auto w = global.rbegin(); w != global.rend(); ++w)
        (*w)->OnObjectDestroyed(object);
}
} // namespace

// --- FRAME

FRAME::FRAME(VALUE_STACK& stack, int32_t numParams, int32_t wanted)
    : Stack(stack), FirstParam(stack.GetCount() - numParams), NumParams(numParams), Wanted(wanted)
{
    // A stack of 7 values with 3 parameters gives FirstParam 4. Asking for more than the stack
    // holds is reported and turned into an empty frame at the top.
    if (FirstParam < 0 || NumParams < 0)
    {
        OBJSYS_REPORT("FirstParam >= 0 && NumParams >= 0");
        FirstParam = stack.GetCount();
        NumParams = 0;
    }
}

// Looks the slot up by index on each call, since a push can move the stack's block; the returned
// reference must not be kept across a push.
VALUE& FRAME::Arg(int32_t i) const
{
    return Stack[FirstParam + i];
}

// A negative Wanted keeps all results; too few are not padded. With FirstParam 2, 7 values, n 2
// and Wanted 1, the last value is removed first, then slots 2 to 4, which leaves one result in
// slot 2 and 3 values in all.
int FinishFrame(FRAME& frame, int n)
{
    VALUE_STACK& stack = frame.Stack;
    if (n < 0)
        n = 0;
    // The results are the last n values; a method may leave them in its
    // arguments' slots, never below the frame.
    const int32_t available = stack.GetCount() - frame.FirstParam;
    if (n > available)
        n = available > 0 ? available : 0;
    if (frame.Wanted >= 0 && frame.Wanted < n)
    {
        stack.RemoveRange(stack.GetCount() - (n - frame.Wanted), stack.GetCount());
        n = frame.Wanted;
    }
    const int32_t firstResult = stack.GetCount() - n;
    if (firstResult > frame.FirstParam)
        stack.RemoveRange(frame.FirstParam, firstResult);
    return n;
}

// --- OBJECT

OBJECT::OBJECT(uint32_t kind) : mHeader((kind & 0xF) << 28) {}

OBJECT::~OBJECT()
{
    // Derived destructors have already run here, so watchers can use the pointer as an address but
    // not the derived object behind it.
    if (HasWatchers())
        NotifyWatchers(this);
    if (mRefCount != 1)
        OBJSYS_REPORT("RefCnt==1");
    mRefCount = 0;
}

void OBJECT::AddRef()
{
    if (mRefCount == 0 || mRefCount >= MAX_REFERENCES)
        OBJSYS_REPORT("0<RefCnt");
    ++mRefCount;
}

void OBJECT::Release()
{
    if (mRefCount == 0)
    {
        OBJSYS_REPORT("0<RefCnt");
        return;
    }
    if (--mRefCount == 0)
    {
        // Back to 1 for the destructor's check; it also lets code that runs during destruction
        // take and drop a reference without a second delete.
        mRefCount = 1;
        delete this;
    }
}

void OBJECT::SetFlag(uint32_t flag, bool on)
{
    // The flags fill bits 12 to 26, below the watcher bit 27 and the kind in bits 28 to 31, so
    // neither can be changed here.
    const uint32_t bits = (flag & 0x7FFF) << 12;
    mHeader = on ? (mHeader | bits) : (mHeader & ~bits);
}

void OBJECT::SetName(const char* name)
{
    // The caller's text may not outlive the object: the tokenizer keeps a copy.
    mName = STATIC_TOKENIZER::Instance().GetDynamicToken(name);
}

void OBJECT::SetName(const CSTRING& name)
{
    SetName(name.IsEmpty() ? nullptr : name.c_str());
}

const char* OBJECT::GetNameText()
{
    // Registered names stay with the tokenizer for the life of the process.
    if (IsValidTokenId(mName))
        return STATIC_TOKENIZER::Instance().GetTokenName(mName);
    if (const char* className = GetClassName())
        return className;
    return "[Unnamed]";
}

CSTRING OBJECT::GetName()
{
    return CSTRING(GetNameText());
}

void* OBJECT::QueryInterface(TOKEN id)
{
    VALUE out;
    if (GetProperty(id, &out) && out.nType() == VALUE::T_INTERFACE)
        return reinterpret_cast<void*>(out.getWord());
    return nullptr;
}

int OBJECT::CallAsFunction(VALUE_STACK& stack, int32_t wanted)
{
    FRAME frame(stack, stack.GetCount(), wanted);
    frame.FirstParam = 0;
    const int n = Call(TOKENS::__call, frame);
    return FinishFrame(frame, n);
}

void OBJECT::CallWithoutArguments()
{
    // Results stay on the local stack and are released with it, so FinishFrame is not needed.
    VALUE_STACK stack;
    FRAME frame(stack, 0, 0);
    Call(TOKENS::__call, frame);
}

void OBJECT::GetIdentity(VALUE& out)
{
    if (!GetProperty(TOKENS::__WHICH, &out))
        out.setObject(this);
}

bool OBJECT::Equals(OBJECT* other)
{
    if (other == this)
        return true;
    if (other == nullptr)
        return false;
    VALUE identity;
    other->GetIdentity(identity);
    return Equals(other, identity);
}

bool OBJECT::Equals(OBJECT* other, const VALUE& otherIdentity)
{
    if (other == this)
        return true;
    VALUE mine;
    GetIdentity(mine);
    if (mine.nType() != otherIdentity.nType())
        return false;
    // Compared by pointer: VALUE::compare would call Equals on these objects again and recurse.
    if (mine.nType() == VALUE::T_OBJECT)
        return mine.getObject() == otherIdentity.getObject();
    return mine.compare(otherIdentity) == 0;
}

void OBJECT::AddWatcher(OBJECT* object, OBJECT_WATCHER* watcher, bool owned)
{
    if (object == nullptr || watcher == nullptr)
        return;
    object->mHeader |= 1u << 27;
    Registry().perObject[object].Add(watcher, owned);
}

void OBJECT::RemoveWatchers(OBJECT* object, const void* key)
{
    if (gRegistry == nullptr)
        return;
    auto it = gRegistry->perObject.find(object);
    if (it == gRegistry->perObject.end())
        return;
    OBJECT_DESTROY_HANDLER& handlers = it->second;
    for (int i = 0; i < handlers.GetCount();)
        i = handlers.GetAt(i)->IsBoundTo(key) ? handlers.EraseAt(i) : i + 1;
    // The header bit stays set; NotifyWatchers accepts an object without an entry.
    if (handlers.IsEmpty())
        gRegistry->perObject.erase(it);
}

void OBJECT::AddGlobalWatcher(OBJECT_WATCHER* watcher)
{
    if (watcher != nullptr)
        Registry().global.push_back(watcher);
}

void OBJECT::RemoveGlobalWatchers(const void* key)
{
    if (gRegistry == nullptr)
        return;
    auto& global = gRegistry->global;
    for (auto it = global.begin(); it != global.end();)
        it = (*it)->IsBoundTo(key) ? global.erase(it) : it + 1;
}

void OBJECT::DestroyWatchRegistry()
{
    // Global watchers are held as plain pointers, so they are not deleted along with the registry.
    delete gRegistry;
    // Null again, so later destructions find no registry and a later watcher makes a new one.
    gRegistry = nullptr;
}

OBJECT* OBJECT_REF::operator->() const
{
    if (p_ == nullptr)
        OBJSYS_REPORT("p_ != 0");
    return p_;
}
