#pragma once
// Narrow-text lists of the configuration code: fields of a split text in a
// standard list, vector or set, searching and joining them.
#include <list>
#include <set>
#include <vector>

#include "baselib/buffers/string_tmpl.h"

// The number of fields SplitString gives for the same arguments.
int CountFields(const CSTRING& text, const char* separators, bool keepEmpty);

// Empties the container, then fills it with the fields of text (a vector
// first reserves room for them).
void FillFromSplit(std::list<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty);
void FillFromSplit(std::vector<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty);
void FillFromSplit(std::set<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty);

template <class CONTAINER>
CONTAINER MakeFromSplit(const CSTRING& text, const char* separators, bool keepEmpty)
{
    CONTAINER out;
    FillFromSplit(out, text, separators, keepEmpty);
    return out;
}

// The index of the first item equal to text from first on, or -1.
int FindString(const std::vector<CSTRING>& items, const CSTRING& text, int first = 0);

// The items in order, each preceded by separator unless the text built so far
// is still empty: {"", "b"} joins to "b", no items to "".
CSTRING JoinStrings(const std::list<CSTRING>& items, const char* separator);
CSTRING JoinStrings(const std::vector<CSTRING>& items, const char* separator);
CSTRING JoinStrings(const std::set<CSTRING>& items, const char* separator);
