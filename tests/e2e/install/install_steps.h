// The steps the install journeys share: an update install started as a user
// starts it from the wizard, and the looks at the popups and the device's files
// they check it with.
//
// The steps take the part of the update page in front of the wizard (they make
// the install model, hand it the region table the back end sends and collect
// the device's items), then open the wizard through the program's popup queue
// exactly as that page's buttons do.
#pragma once

#include <QtGlobal>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "journey.h"

namespace e2e_install
{

// Dialog templates of the popups on the way.
inline constexpr UINT kLicence = 236, kWizard = 242, kMakeBackup = 204, kProgress = 245, kMessageBox = 215;
inline constexpr int kApplyChanges = 1051;

// --- looking (UI thread) ------------------------------------------------------

// A visible control of the id in the visible dialog of the template (0: the main window); null when none.
CWnd* FindIn(UINT templateId, int id);
bool Enabled(UINT templateId, int id);
// The install progress page's message text; empty without the page.
std::u16string ProgressMessage();
// A dialog of the template is shown.
bool Shown(UINT templateId);
// The side bar's device button is enabled: a device is connected.
bool DeviceConnected();

// --- steps (the journey's thread) -------------------------------------------------

// A click in the middle of a control of a popup, wherever the popups stand.
void ClickIn(e2e::Journey& j, UINT templateId, int id);
// A fresh profile's licence accepted, the main frame up and the device connected.
void ConnectDevice(e2e::Journey& j);
// The update page's part, then the wizard, shown with its regions and the space.
void OpenWizard(e2e::Journey& j, bool deviceQuestions = true);
// After Apply: no backup made, and the install progress page shown (pictures
// "backup_question" and "progress").
void PassBackupQuestion(e2e::Journey& j);
// The update page's part, the wizard's default choice applied, no backup made,
// and the install progress page shown (pictures "wizard", "backup_question" and
// "progress"). deviceQuestions: the device's questions come before the wizard
// (on the device's first read only).
void StartUpdateInstall(e2e::Journey& j, bool deviceQuestions = true);

// --- the device's files ---------------------------------------------------------

// The version in an object file of the device ("" without the object).
std::string ObjectVersion(const std::filesystem::path& device, const std::string& id);

// The latest version the demo service offers for a package, and its files with their sizes.
struct OFFER
{
    std::string version;
    std::vector<std::pair<std::string, qint64>> files;
};
// Read in the runtime folder: the UI thread's, or the process's once the program ran.
OFFER LatestOffer(const std::string& id);

// Every "*.filepart" below root.
std::vector<std::string> PartFiles(const std::filesystem::path& root);

} // namespace e2e_install
