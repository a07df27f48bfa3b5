// OBJECT_DESTROY_HANDLER: the handlers that want to hear of one object's
// destruction, kept in one word.
//
// The word holds nothing (below 4), one handler (bit 1 clear: the handler
// pointer with bit 0 = owned), or a list (bit 1 set: a LISTOF of such element
// words). Each element carries its own owned bit; the LISTOF never owns its
// elements, so nothing is deleted twice.
#pragma once

#include <cstdint>

#include "baselib/listof.h"

class OBJECT;

// A handler: told of the destruction, asked whether it belongs to a key.
class OBJECT_WATCHER
{
public:
    virtual ~OBJECT_WATCHER() = default;
    virtual void OnObjectDestroyed(OBJECT* object) = 0;
    virtual bool IsBoundTo(const void* key) { return false; }
};

class OBJECT_DESTROY_HANDLER
{
public:
    OBJECT_DESTROY_HANDLER() = default;
    // Handlers are never shared: a non-empty source is reported and the copy
    // is empty either way.
    OBJECT_DESTROY_HANDLER(const OBJECT_DESTROY_HANDLER& other);
    OBJECT_DESTROY_HANDLER& operator=(const OBJECT_DESTROY_HANDLER&) = delete;
    ~OBJECT_DESTROY_HANDLER() { DestroyAll(); }

    bool IsEmpty() const { return w < 4; }
    int GetCount() const;
    // Appends handler; owned: deleted when removed or when the list goes.
    // False (reported, the handler stays the caller's) at the list's limit.
    bool Add(OBJECT_WATCHER* handler, bool owned);
    OBJECT_WATCHER* GetAt(int index) const;
    bool IsOwnedAt(int index) const;
    // Removes the element at index, deleting it when owned; returns the index
    // that now follows it.
    int EraseAt(int index);
    void RemoveAt(int index);
    // Deletes every owned handler and releases the storage.
    void DestroyAll();
    void SetOwnedFlag(bool flag) { w = (w & ~uintptr_t(1)) | (flag ? 1 : 0); }

private:
    using ELEMENTS = LISTOF<uintptr_t>;
    bool IsList() const { return (w & 2) != 0; }
    ELEMENTS* List() const { return reinterpret_cast<ELEMENTS*>(w & ~uintptr_t(3)); }
    uintptr_t ElementAt(int index) const;
    static void DeleteElement(uintptr_t element)
    {
        if ((element & 1) != 0)
            delete reinterpret_cast<OBJECT_WATCHER*>(element & ~uintptr_t(1));
    }

    uintptr_t w = 0;
};
