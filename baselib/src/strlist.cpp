/*
 * Splits text into a list of owned strings, joins such a list again and searches it. Splitting
 * empties the list first, then hands pieces to the list one by one and stops at the first one that
 * does not fit, returning false with the earlier pieces kept.
 */
#include "baselib/strlist.h"

namespace
{

template <class C> bool IsIn(C c, STRING_RANGE<C> set)
{
    for (C s : set)
        if (s == c)
            return true;
    return false;
}

template <class C> bool IsBlankPiece(const C* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != C(' ') && p[i] != C('\t') && p[i] != C('\r') && p[i] != C('\n'))
            return false;
    return true;
}

} // namespace

template <class C> bool STRLIST_TMPL<C>::AddString(const C* p, int n)
{
    auto* item = new STRING(p, n);
    if (this->Add(item) < 0)
    {
        delete item; // the list is full: the piece is not kept
        return false;
    }
    return true;
}

// A skipped blank piece counts as success, so only a full list ends the split.
template <class C> bool STRLIST_TMPL<C>::AddPiece(const C* p, int n, bool bKeepBlankFields)
{
    if (!bKeepBlankFields && IsBlankPiece(p, n))
        return true;
    return AddString(p, n);
}

template <class C>
bool STRLIST_TMPL<C>::Split(const STRING& text, RANGE separators, bool bAllowEmptyField,
                            bool bNeedSeparatorStrings, bool bKeepBlankFields)
{
    // The text or the separators may be items of this list: hold them before
    // the list lets its items go.
    const STRING source(text);
    const STRING separatorSet(separators.ptr, separators.count);
    separators = RANGE(separatorSet);
    this->Clear();
    ASSERT(!(bAllowEmptyField && bNeedSeparatorStrings));
    const C* t = source.c_str();
    const int n = source.GetLength();
    if (n == 0)
        return true;
    bool complete = true;
    int j = 0;
    // Adds the run of separators that starts at from; j goes on behind it.
    const auto addSeparatorRun = [&](int from)
    {
        int m = from;
        while (m < n && IsIn(t[m], separators))
            ++m;
        complete = complete && AddPiece(t + from, m - from, bKeepBlankFields);
        j = m;
    };
    // With empty fields allowed, "a,,b" adds "a" and steps over the first comma; the second comma
    // then starts a field, which is empty, and "b" follows.
    while (j < n && complete)
    {
        if (!IsIn(t[j], separators))
        {
            int k = j + 1;
            while (k < n && !IsIn(t[k], separators))
                ++k;
            complete = AddPiece(t + j, k - j, bKeepBlankFields);
            // A run of adjacent separators becomes one item: "a, b" split at comma and space gives
            // "a", ", " and "b".
            if (bNeedSeparatorStrings)
                addSeparatorRun(k);
            else
                j = k + 1;
            continue;
        }
        // AddString is called directly because AddPiece would drop the empty field as blank.
        if (bAllowEmptyField)
            complete = AddString(t, 0);
        if (bNeedSeparatorStrings)
            addSeparatorRun(j);
        else
            ++j;
    }
    // The loop consumes a closing separator together with the field before it, so "a," needs its
    // last empty field added here.
    if (complete && bAllowEmptyField && IsIn(t[n - 1], separators))
        complete = AddString(t, 0);
    return complete;
}

template <class C> STRING_TMPL<C> STRLIST_TMPL<C>::Join(const STRING& separator, int first) const
{
    if (first < 0)
        first = 0;
    if (first >= this->GetCount())
        return STRING();
    // Summed in 64 bits so that many long items cannot overflow; a total too large for int just
    // goes without the reservation. A null item adds no text but still gets its separator.
    long long total = 0;
    for (int i = first; i < this->GetCount(); ++i)
    {
        const STRING* item = (*this)[i];
        total += (item != nullptr ? item->GetLength() : 0) + (i > first ? separator.GetLength() : 0);
    }
    STRING result;
    if (total < INT_MAX)
        result.ReserveAppend(int(total));
    for (int i = first; i < this->GetCount(); ++i)
    {
        if (i > first)
            result += separator;
        if (const STRING* item = (*this)[i])
            result += *item;
    }
    return result;
}

template <class C> int STRLIST_TMPL<C>::Find(const STRING& text) const
{
    for (int i = 0; i < this->GetCount(); ++i)
    {
        const STRING* item = (*this)[i];
        if (item != nullptr && CompareStrings(*item, text) == 0)
            return i;
    }
    return -1;
}

// The template bodies are in this source file, so another character type needs its own line here.
template class STRLIST_TMPL<char>;
template class STRLIST_TMPL<char16_t>;
