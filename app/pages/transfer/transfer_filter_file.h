// The filter file ("config/trFilter.json" under the working folder) and the
// operations on all filter categories at once. The file holds, per category
// that is not fully checked, its unchecked entries' values; it exists only
// while something is unchecked. Names are written as UTF-8 with JSON escapes
// and read as UTF-8, or byte for byte (Latin-1) when a file is not UTF-8.
// No Qt type appears here.
#pragma once

#include <cstdint>

// Every entry checked, then the file's members unchecked; the flags of every
// category follow. A file that is not a JSON document leaves everything checked.
void LoadTransferFilter();
// Writes the file when some category is not fully checked, else deletes it.
// The file is replaced whole, never left half-written.
void SaveTransferFilter();
// RecomputeFlags of every category.
void RecomputeTransferFilter();
// True when some category with entries has none checked: such a filter lets no
// object through. A category without entries holds nothing back.
bool IsTransferFilterEmpty();
// True when every category accepts the object with that back-end handle: the
// transfer lists show only such objects. Any thread.
bool MatchesTransferFilter(uint32_t handle);
