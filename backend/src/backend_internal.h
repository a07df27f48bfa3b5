// What the back end's own source files share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace backend_detail
{

// Installs the framework's repository for the records when the program did not.
void EnsureRepository();
// The text values of a store section, in key order.
std::vector<std::pair<std::string, std::u16string>> GetConfigTexts(const char* section);
// An integer value of the store, or fallback when missing or not an integer.
int64_t GetConfigNumber(const char* section, const char* key, int64_t fallback);
// $XDG_DATA_HOME, else ~/.local/share.
std::string XdgDataHome();
// The demo data the build made (the demo device, the demo service's folder)
// as the runtime folder holds it: <runtime>/<name> when it carries the
// build's ".made" mark (an installed program's), else empty (the build tree,
// whose data/ holds only the templates).
std::string RuntimeDemoFolder(const char* name);
// The working and backup folders in use: the chosen ones (folders/), else
// quorvex/workingdir and quorvex/backups under XdgDataHome().
std::string WorkingDirUtf8();
std::string BackupDirUtf8();
// Finishes or rolls back a folder move a crash cut short (folders/).
void RecoverFolderMove();
// Ends the device connector's thread, dropping the connected device silently.
void StopConnector();
// The install side (backend/src/install): whether an install runs, stopping it,
// and the state kind (0 unknown) of a version key it handed out.
bool IsInstallRunning();
void CancelRunningInstall();
// Cancels a running install and joins its thread (the back end's shutdown).
void StopInstallThread();
int InstallPackageKind(uint32_t key, bool& expired);
// The connector's news for the install side: the device at root went away (an
// install writing to it ends), or is connected (what an install cut short by
// its going left there is finished or undone).
void InstallDeviceGone(const std::string& root);
void RecoverInstallOnConnect(const std::string& root);
// Finishes or undoes what a restore or a transfer cut off by the device's
// going away left on root, before the device at root is listed again.
void RecoverBackupSideOnConnect(const std::string& root);
// A restore's or a transfer's journal of root is waiting (its parts on root are its own).
bool HasBackupSideJournal(const std::string& root);

} // namespace backend_detail
