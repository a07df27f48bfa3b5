// The message box as assistive technology reads it, in English and in German: the title, the text, the
// buttons and the check box named by what they show (never a pack key), the default button marked.
#include <QAbstractButton>
#include <QAccessible>

#include "accessible_walk.h"
#include "controls/accessible_names.h"
#include "pages/framework/message_dialog.h"
#include "program_fixture.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "ui/qt_interop.h"

using namespace windows_test;

namespace
{
class MessageDialogAccess : public SkinnedSuite
{
protected:
    static void SetUpTestSuite()
    {
        SkinnedSuite::SetUpTestSuite();
        InstallAccessibleNames();
    }
    void TearDown() override { Localization::GetInstance().SetLanguage(0x809); }
};

QString NameOf(CWnd& dialog, int id)
{
    return QAccessible::queryAccessibleInterface(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->text(QAccessible::Name);
}
} // namespace

TEST_F(MessageDialogAccess, EveryPartIsNamedByItsShownTextInBothLanguages)
{
    for (int language : {0x809, 0x407})
    {
        SCOPED_TRACE(language);
        CMainAppControl::TranslateText(u"OK"); // the packs read
        ASSERT_NE(Localization::GetInstance().SetLanguage(language), nullptr);
        CMessageDialog dialog(&Main());
        dialog.SetTitle(u"{:Warning:}");
        // Callers hand the text translated; the title may be a key.
        dialog.SetText(CMainAppControl::TranslateText(u"Deleting"));
        dialog.SetButtons(14);
        dialog.SetCheckboxSetting(u"test_access_setting");
        auto* control = new ScriptedControl(dialog.GetView());
        bool done = false;
        control->onProcessEvents = [&](ScriptedControl&)
        {
            if (std::exchange(done, true))
                return;
            Drain();
            const ui_test::ACCESS_WALK walk = ui_test::WalkAccessible(ui_qt::WidgetOf(&dialog));
            EXPECT_TRUE(walk.problems.isEmpty()) << walk.problems.join(u'\n').toStdString();
            EXPECT_GE(walk.interactive, 3);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(ui_qt::WidgetOf(&dialog))->text(QAccessible::Name),
                      QString::fromUtf16(CMainAppControl::TranslateText(u"Warning")));
            EXPECT_EQ(NameOf(dialog, CMessageDialog::IDC_YES),
                      QString::fromUtf16(CMainAppControl::TranslateText(u"Yes")));
            EXPECT_EQ(NameOf(dialog, CMessageDialog::IDC_NO),
                      QString::fromUtf16(CMainAppControl::TranslateText(u"No")));
            dialog.EndDialog(2);
        };
        dialog.DoModal();
    }
}
