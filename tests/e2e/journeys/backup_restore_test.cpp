// Backing the device up and restoring it as a user does: the backup page from
// the side bar, a named backup made through the backup wizard and followed on
// the page's list, a file of the device lost and another one changed, then the
// backup restored from its row; the device is back byte for byte and the
// backup's record and files are where the backup manager keeps them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

#include "backup/backup_record.h"
#include "backup_steps.h"
#include "journey.h"
#include "pages/backup/backup_view.h"
#include "pages/backup/backup_wizard.h"
#include "pages/framework/message_dialog.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"

namespace fs = std::filesystem;
using namespace e2e_backup;

namespace
{

constexpr const char16_t* kName = u"Before the trip";

} // namespace

TEST(Journey, BacksUpTheDeviceAndRestoresItFromTheBackupPage)
{
    e2e::Journey journey("backup_restore");
    std::map<std::string, std::string> device;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The device's questions first: its vehicle number, and the
            // clean-up of its expired trial.
            j.AnswerDeviceQuestions(60000);
            j.WaitForControl(CSideBar::IDC_DEVICE, true);
            j.Click(CSideBar::IDC_BACKUP);
            j.WaitForView(VIEW_BACKUP);
            j.ScreenshotMainWindow("backup_page");
            j.Click(CBackupView::IDC_CREATE);
            j.WaitForPopup(CPopupBackupWizard::IDD);
            j.Screenshot("wizard");
            device = e2e::FileTree(j.DeviceDir());
            // The date's default name is replaced by one of the user's.
            j.TypeInto(CPopupBackupWizard::IDC_NAME, u""); // the click, and the focus there
            j.Key(Qt::Key_A, Qt::ControlModifier);
            j.Type(kName);
            EXPECT_EQ(j.OnUi(
                          [] {
                              return e2e::Journey::TextOf(
                                  e2e::Journey::FindControl(CPopupBackupWizard::IDC_NAME));
                          }),
                      kName);
            j.Screenshot("wizard_named");
            j.Click(CPopupBackupWizard::IDC_OK);
            // The wizard closes once the backup has started; the page's row follows it.
            j.WaitForPopupGone(CPopupBackupWizard::IDD);
            j.WaitUntil("the backup's row", [] { return !StatusOf(kName).empty(); });
            j.ScreenshotMainWindow("backing_up");
            j.WaitUntil("the backup listed as complete",
                        [] { return Idle() && StatusOf(kName) == u"Completed"; });
            j.ScreenshotMainWindow("backup_listed");

            // The record is in the registry store under the device, and its
            // folder in the backup folder holds the device as it was.
            const auto [state, folder, swid, backups] = j.OnUi(
                []
                {
                    BACKUP_RECORD record;
                    const std::u16string swid = ConnectedDeviceSwid();
                    const bool read = ReadRecord(swid, kName, record);
                    return std::tuple{read ? record.state : -1, fs::path(record.Folder()), fs::path(swid),
                                      fs::path(CurrentBackupDir())};
                });
            EXPECT_EQ(state, BACKUP_RECORD::STATE_COMPLETE);
            EXPECT_EQ(backups, j.DataHome() / "quorvex" / "backups");
            EXPECT_EQ(folder.parent_path(), backups / swid);
            EXPECT_EQ(e2e::TreeDifferences(device, e2e::FileTree(folder / "drive0")),
                      std::vector<std::string>{});

            // The user loses a map file and the points of interest change.
            fs::remove(j.DeviceDir() / "maps/western_europe.map");
            std::ofstream(j.DeviceDir() / "poi/western_europe.poi", std::ios::binary | std::ios::trunc)
                << "x";
            ClickRowButton(j, kName, u"Restore");
            j.WaitForPopup(CMessageDialog::IDD);
            j.WaitForText(u"restore the backup to this device?");
            j.Screenshot("restore_question");
            j.Click(CMessageDialog::IDC_YES);
            j.WaitForPopupGone(CMessageDialog::IDD);
            j.ScreenshotMainWindow("restoring");
            const fs::path map = j.DeviceDir() / "maps/western_europe.map";
            j.WaitUntil("the restore's end, the device connected again",
                        [&]
                        {
                            CBackupView* page = ShownPage();
                            return Idle() && fs::exists(map) && page != nullptr &&
                                   page->GetCreateButton().IsWindowEnabled();
                        });
            // The reconnect after the restore is the program's own: the page
            // stays, its list read again.
            EXPECT_EQ(j.OnUi([] { return StatusOf(kName); }), u"Ready to restore");
            j.ScreenshotMainWindow("restored");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(e2e::TreeDifferences(device, e2e::FileTree(journey.DeviceDir())), std::vector<std::string>{});
}
