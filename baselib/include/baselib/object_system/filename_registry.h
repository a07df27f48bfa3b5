// FILENAME_REGISTRY: a small, stable number for every file name registered,
// and the name back for a number. Number 0 is "[Unknown file]".
#pragma once

#include <deque>
#include <string_view>
#include <unordered_map>

#include "baselib/buffers/string_tmpl.h"

class FILENAME_REGISTRY
{
public:
    FILENAME_REGISTRY();

    // The name's number, registering it when new.
    int Register(const CSTRING& name);
    int GetCount() const { return int(mNames.size()); }
    // The name of a number; "[Unknown file]" for one never given.
    const CSTRING& GetName(int number) const;

    // The process-wide instance, made on first use; Teardown (also run with
    // the cleanups of start-up phase 0) deletes it.
    static FILENAME_REGISTRY* Get();
    static void Teardown();

private:
    // Blocks that never move, so the map's keys stay on the stored copies.
    std::deque<CSTRING> mNames;
    std::unordered_map<std::string_view, int> mNumbers;
};
