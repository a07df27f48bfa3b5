// The string resources of the backup popups and page (titles), registered
// once with the window layer's resource table.
#pragma once

// Idempotent; any thread.
void RegisterBackupStrings();
