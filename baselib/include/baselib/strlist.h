// CSTRLIST and WSTRLIST: owning LISTOFs of heap strings that split a text into
// fields and join fields back. VALUELIST, the list of plain values, comes
// with them.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/listof.h"
#include "baselib/valuelist.h"

template <class C> class STRLIST_TMPL : public LISTOF<STRING_TMPL<C>*>
{
public:
    using STRING = STRING_TMPL<C>;
    using RANGE = STRING_RANGE<C>;

    // An empty list; it owns its strings.
    STRLIST_TMPL() : LISTOF<STRING*>(1) {}

    // Constructs, then splits (see Split).
    STRLIST_TMPL(const STRING& text, RANGE separators, bool bAllowEmptyField = false,
                 bool bNeedSeparatorStrings = false, bool bKeepBlankFields = false)
        : LISTOF<STRING*>(1)
    {
        Split(text, separators, bAllowEmptyField, bNeedSeparatorStrings, bKeepBlankFields);
    }

    // Replaces the content by the fields of text, cut at any character of
    // separators.
    // - bAllowEmptyField: a separator that starts a field, and a separator at
    //   the end of the text, each give an empty field ("a,,b" gives a, "", b).
    // - bNeedSeparatorStrings: each run of separators after a field (empty at
    //   the end of the text) is added as an item of its own; not together with
    //   bAllowEmptyField (reported, the split goes on).
    // - Without bKeepBlankFields a piece made only of blanks (space, tab, CR,
    //   LF), the empty piece included, is left out.
    // Returns false when the list's limit cut the split short.
    bool Split(const STRING& text, RANGE separators, bool bAllowEmptyField = false,
               bool bNeedSeparatorStrings = false, bool bKeepBlankFields = false);

    // Items first..last joined with separator; empty when there are none.
    STRING Join(const STRING& separator, int first = 0) const;

    // The index of the first item equal to text (ordinal), or -1.
    int Find(const STRING& text) const;

private:
    bool AddPiece(const C* p, int n, bool bKeepBlankFields);
    bool AddString(const C* p, int n);
};

using CSTRLIST = STRLIST_TMPL<char>;
using WSTRLIST = STRLIST_TMPL<char16_t>;

extern template class STRLIST_TMPL<char>;
extern template class STRLIST_TMPL<char16_t>;
