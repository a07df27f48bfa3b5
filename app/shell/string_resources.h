// The string resources of the shell (the application title, the self-update
// texts), registered once with the window layer's resource table.
#pragma once

#include <cstdint>

constexpr uint32_t IDS_APP_TITLE = 128;
constexpr uint32_t IDS_SELFUPDATE_CAPTION = 142;
constexpr uint32_t IDS_SELFUPDATE_TEXT = 143;
constexpr uint32_t IDS_SELFUPDATE_NO_RIGHTS = 168;

// Idempotent; any thread.
void RegisterShellStrings();
