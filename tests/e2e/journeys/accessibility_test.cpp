// What assistive technology reads: every window the program shows (the licence, each page of the side
// bar, the About box and the backup wizard, in English and after the switch to German) walked through its accessible tree
// from the top-level window down; no text is still a pack key and every control one can press, check,
// choose or type into has a name. The popups are left with Escape, as a keyboard user leaves them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "accessible_walk.h"
#include "journey.h"
#include "pages/backup/backup_view.h"
#include "pages/backup/backup_wizard.h"
#include "pages/popups/popup_views.h"
#include "pages/settings/settings_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/sidebar/top_toolbar_control.h"
#include "shell/localization.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"

namespace
{
constexpr UINT kLicencePopup = 236;
constexpr int kLanguageButton = 1052;
constexpr int kGerman = 0x407;

struct PAGE
{
    int button;
    int view;
    const char* name;
};
const PAGE kPages[] = {
    {CSideBar::IDC_HOME, VIEW_HOME, "home"},
    {CSideBar::IDC_CATALOG, VIEW_CATALOG, "catalogue"},
    {CSideBar::IDC_DEVICE, VIEW_DEVICE_CONTENTS, "device contents"},
    {CSideBar::IDC_BACKUP, VIEW_BACKUP, "backup"},
    {CSideBar::IDC_TRANSFER, VIEW_TRANSFER, "transfer"},
    {CSideBar::IDC_SETTINGS, VIEW_SETTINGS, "settings"},
    {CSideBar::IDC_EXTRAS, VIEW_EXTRAS, "extras"},
};

// Every visible top-level window walked; what it found, named by the screen.
void ExpectReadable(e2e::Journey& j, const std::string& screen)
{
    const ui_test::ACCESS_WALK walk = j.OnUi(
        []
        {
            ui_test::ACCESS_WALK all;
            for (QWidget* top : QApplication::topLevelWidgets())
            {
                if (!top->isVisible() || ui_qt::WindowOf(top) == nullptr)
                    continue;
                ui_test::ACCESS_WALK one = ui_test::WalkAccessible(top);
                all.problems << one.problems;
                all.visited += one.visited;
                all.interactive += one.interactive;
            }
            return all;
        });
    EXPECT_GT(walk.interactive, 0) << screen;
    EXPECT_TRUE(walk.problems.isEmpty()) << screen << ":\n" << walk.problems.join(u'\n').toStdString();
}

void VisitPages(e2e::Journey& j, const std::string& language)
{
    for (const PAGE& page : kPages)
    {
        j.Click(page.button);
        j.WaitForView(page.view);
        ExpectReadable(j, language + " " + page.name);
    }
    // Popups, each closed with Escape: the top bar's About box, the backup page's wizard.
    const struct
    {
        int view;
        int button;
        UINT popup;
        const char* name;
    } popups[] = {
        {VIEW_HOME, ID_STATUS_ABOUT, CPopupAbout::IDD, "about"},
        {VIEW_BACKUP, CBackupView::IDC_CREATE, CPopupBackupWizard::IDD, "backup wizard"},
    };
    for (const auto& popup : popups)
    {
        j.Click(popup.view == VIEW_HOME ? CSideBar::IDC_HOME : CSideBar::IDC_BACKUP);
        j.WaitForView(popup.view);
        j.Click(popup.button);
        j.WaitForPopup(popup.popup);
        ExpectReadable(j, language + " " + popup.name);
        j.Key(Qt::Key_Escape);
        j.WaitForPopupGone(popup.popup);
    }
}

void ChooseGerman(e2e::Journey& j)
{
    j.Click(CSideBar::IDC_SETTINGS);
    j.WaitForView(VIEW_SETTINGS);
    j.WaitForControl(kLanguageButton, true);
    j.Click(kLanguageButton);
    j.WaitUntil("the language menu",
                [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
    j.OnUi(
        []
        {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text().contains(QStringLiteral("Deutsch")))
                {
                    const QPoint at = menu->actionGeometry(action).center();
                    QTest::mouseMove(menu, at);
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                    return;
                }
        });
    j.WaitUntil("German", [] { return Localization::GetInstance().GetLanguageId() == kGerman; });
}
} // namespace

TEST(Journey, EveryWindowReadsThroughAssistiveTechnologyInEnglishAndGerman)
{
    e2e::Journey journey("accessibility");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.WaitForPopup(kLicencePopup);
            ExpectReadable(j, "licence");
            j.AcceptLicence();
            j.AnswerDeviceQuestions(60000);
            VisitPages(j, "English");
            ChooseGerman(j);
            VisitPages(j, "German");
            // The side bar's buttons read in the language of now, not the one they were made in.
            j.OnUi(
                []
                {
                    auto* sideBar =
                        dynamic_cast<CSideBar*>(g_pMainDoc->GetViewManager()->FindViewById(VIEW_SIDEBAR));
                    ASSERT_NE(sideBar, nullptr);
                    auto button = [sideBar](int id)
                    { return QAccessible::queryAccessibleInterface(ui_qt::WidgetOf(sideBar->GetButton(id))); };
                    EXPECT_EQ(button(CSideBar::IDC_SETTINGS)->text(QAccessible::Name),
                              QStringLiteral("Einstellungen"));
                    EXPECT_EQ(button(CSideBar::IDC_SETTINGS)->role(), QAccessible::RadioButton);
                    EXPECT_FALSE(button(CSideBar::IDC_SETTINGS)->state().checked);
                    // The backup page, shown last, is the checked one.
                    EXPECT_TRUE(button(CSideBar::IDC_BACKUP)->state().checked);
                });
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
}
