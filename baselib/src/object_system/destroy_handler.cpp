/*
 * Keeps an object's watchers in a single word, so that the common cases of none or one need no
 * list. Bit 0 marks a watcher as owned and bit 1 marks the word as a pointer to a list, whose
 * elements carry their own owned bits. Add turns a single element into a list, and RemoveAt turns
 * a list of one back. Watchers and lists must therefore be aligned to at least four bytes.
 */
#include "baselib/object_system/destroy_handler.h"

#include "baselib/object_system/report.h"

// Watchers are not copied; a non-empty source is only reported.
OBJECT_DESTROY_HANDLER::OBJECT_DESTROY_HANDLER(const OBJECT_DESTROY_HANDLER& other)
{
    if (!other.IsEmpty())
        OBJSYS_REPORT("aOther.IsEmpty()");
}

int OBJECT_DESTROY_HANDLER::GetCount() const
{
    if (IsEmpty())
        return 0;
    return IsList() ? List()->GetCount() : 1;
}

uintptr_t OBJECT_DESTROY_HANDLER::ElementAt(int index) const
{
    if (IsList())
        return List()->GetItem(index);
    if (IsEmpty() || index != 0)
    {
        ASSERT(index < GetCount());
        return 0;
    }
    return w;
}

OBJECT_WATCHER* OBJECT_DESTROY_HANDLER::GetAt(int index) const
{
    return reinterpret_cast<OBJECT_WATCHER*>(ElementAt(index) & ~uintptr_t(1));
}

bool OBJECT_DESTROY_HANDLER::IsOwnedAt(int index) const
{
    return (ElementAt(index) & 1) != 0;
}

bool OBJECT_DESTROY_HANDLER::Add(OBJECT_WATCHER* handler, bool owned)
{
    // An owned watcher at 0x1000 is stored as 0x1001; a list at 0x2000 would make the word 0x2002.
    const uintptr_t element = uintptr_t(handler) | (owned ? 1 : 0);
    if (IsEmpty())
    {
        // An empty list carries no owned mark of its own into its element.
        w = element;
        return true;
    }
    if (!IsList())
    {
        // Single to list: each element keeps its own owned bit.
        ELEMENTS* list = new ELEMENTS(0u);
        list->Add(w);
        list->Add(element);
        w = uintptr_t(list) | 2;
        return true;
    }
    return List()->Add(element) >= 0;
}

void OBJECT_DESTROY_HANDLER::RemoveAt(int index)
{
    if (!IsList())
    {
        if (IsEmpty() || index != 0)
        {
            ASSERT(index < GetCount());
            return;
        }
        const uintptr_t element = w;
        // Cleared before the element is deleted, so code run by the deletion finds the watcher
        // gone.
        w = 0;
        DeleteElement(element);
        return;
    }
    ELEMENTS* list = List();
    if (index < 0 || index >= list->GetCount())
    {
        ASSERT(index < GetCount());
        return;
    }
    const uintptr_t element = list->GetItem(index);
    list->RemoveAt(index);
    // Lists start with two elements and collapse at one, so a list word stands for at least two.
    if (list->GetCount() == 1)
    {
        w = list->TakeLast();
        delete list;
    }
    DeleteElement(element);
}

// Returns the index at which a loop goes on: in a list the next element has slid into this place.
// The form is noted beforehand because the removal may collapse the list.
int OBJECT_DESTROY_HANDLER::EraseAt(int index)
{
    const bool wasList = IsList();
    RemoveAt(index);
    return wasList ? index : 0;
}

void OBJECT_DESTROY_HANDLER::DestroyAll()
{
    const uintptr_t word = w;
    w = 0;
    // Values below 4 hold no pointer, only mark bits at most.
    if (word < 4)
        return;
    if ((word & 2) == 0)
    {
        DeleteElement(word);
        return;
    }
    ELEMENTS* list = reinterpret_cast<ELEMENTS*>(word & ~uintptr_t(3));
    for (int i = 0; i < list->GetCount(); ++i)
        DeleteElement(list->GetItem(i));
    delete list;
}
