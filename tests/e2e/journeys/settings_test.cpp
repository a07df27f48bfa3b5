// The settings view: the user switches the program to German through the
// General page's language menu, sees the frame's texts change and the choice
// stored; then moves the working folder through the Folder page and the folder
// dialog, watches the move end in its progress popup, and finds the content in
// the new folder and the new folder kept for the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "backend/zevr_config.h"
#include "journey.h"
#include "pages/framework/progress_dialog.h"
#include "pages/settings/settings_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/localization.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kGerman = 0x407;
constexpr int kLanguageButton = 1052;
constexpr int kWorkingButton = 1053;
constexpr int kWorkingLine = 1203;

CSettingsView* ShownSettings()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    return views != nullptr ? dynamic_cast<CSettingsView*>(views->GetCurrentView()) : nullptr;
}

std::u16string TabLabel(int tab)
{
    CSettingsView* view = ShownSettings();
    CString label;
    if (view != nullptr && view->GetSheet() != nullptr)
        view->GetSheet()->GetTab().GetTabLabel(tab, label);
    return std::u16string(label.c_str());
}

std::u16string TextOfId(int id)
{
    return e2e::Journey::TextOf(e2e::Journey::FindControl(id));
}

// A picture of the screen as the user sees it: the main window with one of the toolkit's own popups (a
// menu, the folder dialog) drawn over it where it stands.
void ScreenshotWithPopup(e2e::Journey& j, const std::string& name, const std::function<QWidget*()>& popup)
{
    const std::string picture = j.ScreenshotMainWindow(name);
    j.OnUi(
        [&]
        {
            QWidget* shown = popup();
            QWidget* main = ui_qt::WidgetOf(g_pMainFrame);
            ASSERT_TRUE(shown != nullptr && main != nullptr);
            QImage screen(QString::fromStdString(picture));
            QPainter painter(&screen);
            // The saved picture is in device pixels: at 200 % the popup's place and size are doubled.
            QImage popupImage = shown->grab().toImage();
            const qreal ratio = popupImage.devicePixelRatio();
            popupImage.setDevicePixelRatio(1.0);
            painter.drawImage((shown->geometry().topLeft() - main->geometry().topLeft()) * ratio, popupImage);
            painter.end();
            EXPECT_TRUE(screen.save(QString::fromStdString(picture), "PNG"));
        });
}

// The open menu's entry whose text holds text, clicked where a user clicks it.
void ChooseMenuEntry(e2e::Journey& j, const QString& text)
{
    j.WaitUntil("the menu with \"" + text.toStdString() + "\"",
                [&text]
                {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (menu == nullptr || !menu->isVisible())
                        return false;
                    for (QAction* action : menu->actions())
                        if (action->text().contains(text))
                            return true;
                    return false;
                });
    ScreenshotWithPopup(j, "language_menu", [] { return QApplication::activePopupWidget(); });
    j.OnUi(
        [&text]
        {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
            {
                if (!action->text().contains(text))
                    continue;
                const QPoint at = menu->actionGeometry(action).center();
                QTest::mouseMove(menu, at);
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                return;
            }
        });
}

QFileDialog* ShownFolderDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The folder dialog answered as a user answers it: the folder's path typed
// into its name field, then its Choose button.
void AnswerFolderDialog(e2e::Journey& j, const fs::path& folder)
{
    j.WaitUntil("the folder dialog", [] { return ShownFolderDialog() != nullptr; });
    j.OnUi(
        []
        {
            QFileDialog* dialog = ShownFolderDialog();
            // Offscreen no window is activated by the window system; a click would do it.
            QApplication::setActiveWindow(dialog);
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setFocus(Qt::MouseFocusReason);
        });
    j.WaitUntil("the focus in the dialog's name field",
                []
                {
                    QWidget* focus = QApplication::focusWidget();
                    return focus != nullptr && focus->objectName() == "fileNameEdit";
                });
    j.Type(folder.u16string());
    ScreenshotWithPopup(j, "folder_dialog", [] { return ShownFolderDialog(); });
    j.OnUi(
        []
        {
            QFileDialog* dialog = ShownFolderDialog();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QPushButton* choose = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
            ASSERT_NE(choose, nullptr);
            QTest::mouseClick(choose, Qt::LeftButton);
        });
    j.WaitUntil("the folder dialog closed", [] { return ShownFolderDialog() == nullptr; });
}

// The regular files under folder, by their paths inside it.
std::set<fs::path> FilesUnder(const fs::path& folder)
{
    std::set<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file())
            files.insert(fs::relative(it->path(), folder));
    }
    return files;
}

} // namespace

TEST(Journey, SettingsChangeTheLanguageAndMoveTheWorkingFolder)
{
    e2e::Journey journey("settings");
    // An empty folder of the user's, where the content goes.
    const fs::path chosen = journey.HomeDir() / "Maps";
    fs::create_directories(chosen);
    const fs::path newWorking = chosen / "quorvex" / "workingdir";
    fs::path oldWorking;
    std::set<fs::path> before;

    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions(60000);
            j.ScreenshotMainWindow("home");
            j.Click(CSideBar::IDC_SETTINGS);
            j.WaitForView(VIEW_SETTINGS);
            j.WaitForControl(kLanguageButton, true);
            EXPECT_EQ(j.OnUi([] { return TabLabel(0); }), u"General settings");
            j.ScreenshotMainWindow("settings_general");
            // An offline page made in the language of before: the language change removes it.
            const fs::path outdated = j.OnUi(
                []
                {
                    std::u16string folder;
                    ZEVR_GetWorkingDir(folder);
                    return fs::path(folder) / "html" / "en_0001";
                });
            fs::create_directories(outdated);
            std::ofstream(outdated / "index.html") << "<html></html>\n";

            // The language: the menu lists the packs; German is chosen.
            j.Click(kLanguageButton);
            ChooseMenuEntry(j, "Deutsch");
            j.WaitUntil("the settings view in German", [] { return TabLabel(0) == u"Allgemein"; });
            j.OnUi(
                []
                {
                    EXPECT_EQ(Localization::GetInstance().GetLanguageId(), kGerman);
                    const LanguagePack* active = Localization::GetInstance().GetActiveLocalization();
                    ASSERT_NE(active, nullptr);
                    EXPECT_EQ(active->name, u"Deutsch");
                    EXPECT_EQ(TextOfId(kLanguageButton), u"Deutsch");
                });
            j.WaitUntil("the outdated offline page removed", [&] { return !fs::exists(outdated); });
            j.ScreenshotMainWindow("settings_german");

            // The Advanced tab speaks German too.
            const HWND sheetTabs = j.OnUi([] { return ShownSettings()->GetSheet()->GetTab().GetSafeHwnd(); });
            const CRect advancedTab = j.OnUi(
                []
                {
                    CSettingsPropertySheet* sheet = ShownSettings()->GetSheet();
                    return sheet->GetTab().GetTabRect(sheet->ShowsUserPage() ? 3 : 2);
                });
            j.ClickAt(sheetTabs, advancedTab.CenterPoint());
            j.WaitForText(u"Aus dem Internet geladene Inhalte");
            j.ScreenshotMainWindow("settings_advanced_german");

            // The working folder: the Folder tab, its Change button, the folder dialog.
            const HWND tabs = j.OnUi([] { return ShownSettings()->GetSheet()->GetTab().GetSafeHwnd(); });
            const CRect folderTab = j.OnUi(
                []
                {
                    CSettingsPropertySheet* sheet = ShownSettings()->GetSheet();
                    return sheet->GetTab().GetTabRect(sheet->ShowsUserPage() ? 2 : 1);
                });
            j.ClickAt(tabs, folderTab.CenterPoint());
            j.WaitForControl(kWorkingButton, true);
            oldWorking = j.OnUi(
                []
                {
                    std::u16string folder;
                    ZEVR_GetWorkingDir(folder);
                    return fs::path(folder);
                });
            EXPECT_NE(TextOfId(kWorkingLine).find(oldWorking.u16string()), std::u16string::npos);
            j.ScreenshotMainWindow("settings_folder");
            // The language change removed the offline pages; the user's cached content stays to move.
            fs::create_directories(oldWorking / "cache");
            std::ofstream(oldWorking / "cache" / "region.bin") << std::string(4096, 'r');
            before = FilesUnder(oldWorking);
            EXPECT_FALSE(before.empty()) << "the working folder held nothing to move";

            j.Click(kWorkingButton);
            AnswerFolderDialog(j, chosen);
            // The move runs in its progress popup; OK comes once it ended.
            j.WaitForPopup(CMyProgressDlg::IDD);
            j.WaitForControl(IDOK, true, 60000);
            j.Screenshot("folder_moved");
            j.Click(IDOK);
            j.WaitForPopupGone(CMyProgressDlg::IDD);
            j.WaitUntil(
                "the folder page naming the new working folder",
                [&] { return TextOfId(kWorkingLine).find(newWorking.u16string()) != std::u16string::npos; });
            j.ScreenshotMainWindow("settings_folder_moved");
            j.OnUi(
                [&]
                {
                    std::u16string folder;
                    ZEVR_GetWorkingDir(folder);
                    EXPECT_EQ(fs::path(folder), newWorking);
                });

            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    // Everything the old folder held is in the new one, and the old one gave it up.
    const std::set<fs::path> after = FilesUnder(newWorking);
    for (const fs::path& file : before)
        EXPECT_TRUE(after.count(file) == 1) << file << " did not reach the new working folder";
    EXPECT_FALSE(fs::exists(oldWorking)) << "the old working folder is still there";

    // What the next start reads: the language in the registry store, the folder in the folder settings.
    EXPECT_EQ(e2e::UserRegistryDword(u"Software\\Quorvex\\Pellora", u"lang"), DWORD(kGerman));
    std::ifstream settings(journey.DataHome() / "quorvex" / "folders.txt");
    std::string line;
    bool named = false;
    while (std::getline(settings, line))
        named = named || line == "working " + newWorking.string();
    EXPECT_TRUE(named) << "the folder settings do not name the new working folder";
}
