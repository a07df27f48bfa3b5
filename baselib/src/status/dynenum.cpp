/*
 * Keeps a list of distinct strings whose positions serve as identifiers, and layers reference
 * counts and change notices over it. Adding a text already present gives back its old index.
 * DYNENUM counts such repeats, and its Release lowers the count but leaves the text in place, so
 * an index stays valid until Clear. Its changing methods finish by notifying the listeners, with
 * the index concerned or -1 for the whole list.
 */
#include "baselib/status/dynenum.h"

#include "baselib/debugtools/assert.h"

#include <algorithm>

void STRING_ENUM::Clear()
{
    mItems.clear();
    mCursor = -1;
}

int STRING_ENUM::Add(const WSTRING& text)
{
    const int index = IndexOf(text);
    if (index >= 0)
        return index;
    mItems.push_back(text.DeepCopy());
    return GetCount() - 1;
}

// Moves the cursor on a hit; after a miss it stays where it was.
bool STRING_ENUM::Find(const WSTRING& text)
{
    const int index = IndexOf(text);
    if (index < 0)
        return false;
    mCursor = index;
    return true;
}

int STRING_ENUM::IndexOf(const WSTRING& text) const
{
    for (int i = 0; i < GetCount(); ++i)
    {
        if (mItems[static_cast<size_t>(i)] == text)
            return i;
    }
    return -1;
}

const WSTRING& STRING_ENUM::GetAt(int index) const
{
    static const WSTRING empty;
    if (index < 0 || index >= GetCount())
        return empty;
    return mItems[static_cast<size_t>(index)];
}

DYNENUM::~DYNENUM()
{
    // Clear ends in Notify, so the listeners go first: otherwise they would be handed an object
    // that is being destroyed.
    mListeners.clear();
    Clear();
}

int DYNENUM::Add(const WSTRING& text)
{
    const int index = STRING_ENUM::Add(text);
    ++mRefCounts[index];
    Notify(index);
    return index;
}

void DYNENUM::Clear()
{
    mRefCounts.clear();
    STRING_ENUM::Clear();
    Notify(-1);
}

void DYNENUM::Release(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    auto found = mRefCounts.find(index);
    // The count stops at zero, and a surplus release notifies nobody.
    if (found == mRefCounts.end() || found->second <= 0)
        return;
    --found->second;
    Notify(index);
}

int DYNENUM::GetRefCount(int index) const
{
    auto found = mRefCounts.find(index);
    return found != mRefCounts.end() && index >= 0 && index < GetCount() ? found->second : 0;
}

int DYNENUM::GetRefCount(const WSTRING& text) const
{
    const int index = IndexOf(text);
    return index >= 0 ? GetRefCount(index) : 0;
}

void DYNENUM::AddListener(DYNENUM_LISTENER* aListener)
{
    if (!ASSERT(aListener != 0))
        return;
    if (!HasListener(aListener))
        mListeners.push_back(aListener);
}

void DYNENUM::RemoveListener(DYNENUM_LISTENER* aListener)
{
    if (!ASSERT(aListener != 0))
        return;
    auto found = std::find(mListeners.begin(), mListeners.end(), aListener);
    if (found != mListeners.end())
        mListeners.erase(found);
}

bool DYNENUM::HasListener(DYNENUM_LISTENER* aListener) const
{
    if (aListener == nullptr || mListeners.empty())
        return false;
    return std::find(mListeners.begin(), mListeners.end(), aListener) != mListeners.end();
}

void DYNENUM::Notify(int index)
{
    // A listener may add or remove listeners while it is told: the others are told from a
    // copy, and one removed meanwhile (perhaps deleted) is skipped.
    const std::vector<DYNENUM_LISTENER*> listeners = mListeners;
    for (DYNENUM_LISTENER* listener : listeners)
    {
        // The test is against the live list, not the copy being walked.
        if (listener != nullptr && HasListener(listener))
            listener->OnChanged(*this, index);
    }
}
