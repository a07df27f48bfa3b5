/*
 * Holds one error text and one notification hook for the whole program, both guarded by the same
 * lock. Setting a text stores it and then offers it to the hook, which can have it dropped again;
 * readers receive a copy of their own.
 */
#include "baselib/status/zeverror.h"

#include "baselib/debugtools/assert.h"
#include "baselib/thread/native_critical_section.h"

#include <cstring>

namespace
{
struct LAST_ERROR_STORE
{
    NATIVE_CRITICAL_SECTION lock;
    char text[LAST_ERROR_TEXT_MAX + 1] = {};
    LAST_ERROR_NOTIFY hook = nullptr;
};

// Made on first use, so static initialisers of any unit may already set a text.
LAST_ERROR_STORE& Store()
{
    static LAST_ERROR_STORE store;
    return store;
}
} // namespace

void SetLastErrorText(const ERROR_ENTRY& ErrorEntry)
{
    if (ErrorEntry.Str == nullptr)
    {
        ASSERT_AS(false, "(\"NULL == ErrorEntry.Str\", false)");
        return;
    }
    LAST_ERROR_STORE& store = Store();
    CRITICAL_SECTION_LOCKER locker(store.lock);
    // Longer text is cut to the maximum, leaving room for the terminator.
    const size_t length = strnlen(ErrorEntry.Str, LAST_ERROR_TEXT_MAX);
    std::memcpy(store.text, ErrorEntry.Str, length);
    store.text[length] = 0;
    // The hook sees the uncut text and runs with the lock held. A nonzero result empties the
    // stored text.
    if (store.hook != nullptr && store.hook(ErrorEntry.Str) != 0)
        store.text[0] = 0;
}

char* GetLastErrorText(LAST_ERROR_MALLOC MallocFunc, bool clear)
{
    if (!ASSERT(MallocFunc))
        return nullptr;
    LAST_ERROR_STORE& store = Store();
    CRITICAL_SECTION_LOCKER locker(store.lock);
    const size_t length = std::strlen(store.text);
    // The caller's allocator makes the copy. If it fails, the stored text is kept even when clear
    // is set.
    char* copy = static_cast<char*>(MallocFunc(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, store.text, length + 1);
    if (clear)
        store.text[0] = 0;
    return copy;
}

void ClearLastErrorText()
{
    LAST_ERROR_STORE& store = Store();
    CRITICAL_SECTION_LOCKER locker(store.lock);
    store.text[0] = 0;
}

LAST_ERROR_NOTIFY SetLastErrorNotify(LAST_ERROR_NOTIFY hook)
{
    LAST_ERROR_STORE& store = Store();
    CRITICAL_SECTION_LOCKER locker(store.lock);
    LAST_ERROR_NOTIFY previous = store.hook;
    store.hook = hook;
    return previous;
}
