// The class library's collections the windows use: an object list and a hash map.
#pragma once

#include "ui/object.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

using POSITION_T = std::size_t;

// A list of objects (the caption buttons of a frame), in insertion order.
class CObList : public CObject
{
public:
    POSITION_T AddTail(CObject* o)
    {
        m_items.push_back(o);
        return POSITION_T(m_items.size());
    }
    POSITION_T GetHeadPosition() const { return m_items.empty() ? POSITION_T(0) : POSITION_T(1); }
    // Returns the item at pos and moves pos on (to 0 after the last).
    CObject* GetNext(POSITION_T& pos) const
    {
        if (pos == 0 || pos > m_items.size())
        {
            pos = 0;
            return nullptr;
        }
        CObject* o = m_items[pos - 1];
        pos = pos < m_items.size() ? pos + 1 : 0;
        return o;
    }
    int GetCount() const { return int(m_items.size()); }
    BOOL IsEmpty() const { return m_items.empty(); }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<CObject*> m_items;
};

// A map from key to value (KEY and VALUE, passed as ARG_KEY and ARG_VALUE); the block size is kept for
// callers.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap
{
public:
    explicit CMap(int blockSize = 10) : m_blockSize(blockSize) {}
    void SetAt(ARG_KEY key, ARG_VALUE value) { m_map[key] = value; }
    VALUE& operator[](ARG_KEY key) { return m_map[key]; }
    // False (and value untouched) when the key is absent.
    BOOL Lookup(ARG_KEY key, VALUE& value) const
    {
        auto it = m_map.find(key);
        if (it == m_map.end())
            return FALSE;
        value = it->second;
        return TRUE;
    }
    BOOL RemoveKey(ARG_KEY key) { return m_map.erase(key) ? TRUE : FALSE; }
    void RemoveAll() { m_map.clear(); }
    int GetCount() const { return int(m_map.size()); }
    BOOL IsEmpty() const { return m_map.empty(); }
    void InitHashTable(UINT size, BOOL = TRUE) { m_map.reserve(size); }
    int GetBlockSize() const { return m_blockSize; }

private:
    std::unordered_map<KEY, VALUE> m_map;
    int m_blockSize;
};
