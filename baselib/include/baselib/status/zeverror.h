// The process-wide text of the last error, with a hook that is told of every new
// text. Every operation is safe from any thread.
#pragma once

#include <cstddef>

// What SetLastErrorText takes: Str is the text.
struct ERROR_ENTRY
{
    const char* Str = nullptr;
};

// Told of each new text (with the store's lock held); a non-zero result clears it again.
using LAST_ERROR_NOTIFY = int (*)(const char* text);
using LAST_ERROR_MALLOC = void* (*)(std::size_t size);

// The longest text kept; longer ones are cut.
inline constexpr int LAST_ERROR_TEXT_MAX = 1024;

// Stores the text (null is reported and changes nothing), then tells the hook.
void SetLastErrorText(const ERROR_ENTRY& ErrorEntry);
// A copy of the stored text from the given allocator (the caller frees it with its own
// deallocator), or null without an allocator or memory; clears the store when asked.
char* GetLastErrorText(LAST_ERROR_MALLOC MallocFunc, bool clear);
void ClearLastErrorText();
// Installs the hook (null removes it) and returns the previous one.
LAST_ERROR_NOTIFY SetLastErrorNotify(LAST_ERROR_NOTIFY hook);
