// Lists of texts: STRING_ENUM, which gives each distinct text an index, and
// DYNENUM, which also counts references per index and tells listeners of changes.
// Both belong to one thread.
#pragma once

#include "baselib/buffers/string_tmpl.h"

#include <map>
#include <vector>

class STRING_ENUM
{
public:
    STRING_ENUM() = default;
    STRING_ENUM(const STRING_ENUM&) = delete;
    STRING_ENUM& operator=(const STRING_ENUM&) = delete;
    virtual ~STRING_ENUM() = default;

    // Empties the list; the cursor becomes -1.
    virtual void Clear();
    // The index of the text, appending a copy when it is new.
    virtual int Add(const WSTRING& text);

    // True when an equal text (exact) is in the list; the cursor then stands on it.
    bool Find(const WSTRING& text);
    // The index of an equal text, or -1.
    int IndexOf(const WSTRING& text) const;
    // The text at the index; an empty text for an index outside the list.
    const WSTRING& GetAt(int index) const;
    int GetCount() const { return static_cast<int>(mItems.size()); }
    int GetCursor() const { return mCursor; }

private:
    std::vector<WSTRING> mItems;
    int mCursor = -1;
};

class DYNENUM;

class DYNENUM_LISTENER
{
public:
    virtual ~DYNENUM_LISTENER() = default;
    // index -1 after a clear.
    virtual void OnChanged(DYNENUM& enumeration, int index) = 0;
};

class DYNENUM : public STRING_ENUM
{
public:
    // Listeners are dropped first, so the clearing that follows notifies nobody.
    ~DYNENUM() override;

    // Adds through the base and counts one more reference; notifies with the index.
    int Add(const WSTRING& text) override;
    // Clears counts and texts; notifies with -1.
    void Clear() override;
    // One reference less on an index that has any (notifying); anything else is ignored.
    // The text stays in the list with count 0.
    void Release(int index);
    int GetRefCount(int index) const;
    int GetRefCount(const WSTRING& text) const;

    // A listener is added once; null is reported.
    void AddListener(DYNENUM_LISTENER* aListener);
    void RemoveListener(DYNENUM_LISTENER* aListener);
    bool HasListener(DYNENUM_LISTENER* aListener) const;

private:
    void Notify(int index);

    std::map<int, int> mRefCounts;
    std::vector<DYNENUM_LISTENER*> mListeners;
};
