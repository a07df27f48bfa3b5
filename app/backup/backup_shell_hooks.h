// The backup side's hooks into the shell, which cannot call the backup
// manager itself (it sits below it): the back-end controller's device
// preparation and update-check guard, the main window's close questions and
// the popup launcher's space check and the pages' reconnect probe, all
// answered by the process's manager.
#pragma once

// Installs the hooks (a second call installs the same again). Call at the
// program's start, before the back end runs.
void InstallBackupShellHooks();
// Removes them again (tests).
void RemoveBackupShellHooks();
