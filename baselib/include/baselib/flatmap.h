// FLATMAP: a map kept as one vector of (key, value) pairs sorted by key.
//
// Lookups are binary searches over contiguous memory; inserting moves the
// tail of the vector. Keys are unique.
#pragma once

#include <utility>
#include <vector>

#include "baselib/debugtools/assert.h"

// Three-way key order (-1, 0, 1); unsigned keys compare as unsigned numbers.
template <class K> struct FLATMAP_COMPARE
{
    int operator()(const K& a, const K& b) const { return a < b ? -1 : (b < a ? 1 : 0); }
};

template <class K, class V, class COMPARE = FLATMAP_COMPARE<K>> class FLATMAP
{
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    FLATMAP() = default;

    // {index, found}: the pair's index when found, else the position at which
    // the key would be inserted to keep the order.
    std::pair<int, bool> LowerBound(const K& key) const
    {
        int lo = 0;
        int hi = int(s.size());
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            const int c = COMPARE()(s[mid].first, key);
            if (c == 0)
                return {mid, true};
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return {lo, false};
    }

    // The pair with key, or end().
    iterator find(const K& key)
    {
        const auto r = LowerBound(key);
        return r.second ? s.begin() + r.first : s.end();
    }
    const_iterator find(const K& key) const
    {
        const auto r = LowerBound(key);
        return r.second ? s.begin() + r.first : s.end();
    }

    // The value of key; a missing key is inserted with a value-initialised
    // value (0, false, null) where it keeps the order.
    V& operator[](const K& k)
    {
        const auto r = LowerBound(k);
        if (r.second)
        {
            ASSERT(s[r.first].first == k);
            return s[r.first].second;
        }
        return s.insert(s.begin() + r.first, value_type(k, V{}))->second;
    }

    iterator begin() { return s.begin(); }
    iterator end() { return s.end(); }
    const_iterator begin() const { return s.begin(); }
    const_iterator end() const { return s.end(); }
    int size() const { return int(s.size()); }
    bool empty() const { return s.empty(); }
    void clear() { s.clear(); }
    iterator erase(iterator it) { return s.erase(it); }

private:
    std::vector<value_type> s;
};
