// The popups' windows on the default skin: each opens with its controller,
// shows what it was given, and is saved as a PNG for a look; the error
// report's details toggle and the licence's formatted text on the real window.
#include <QAbstractButton>
#include <QTimer>

#include <functional>
#include <string>

#include "../pages_windows/program_fixture.h"
#include "pages/popups/popup_views.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
class PopupWindows : public SkinnedSuite
{
protected:
    void TearDown() override { SetPopupShownHook(nullptr); }

    // Once the popup named name is up, waits until ready holds (at most 5 s),
    // runs act, saves the picture and ends the popup with 7.
    void OnShown(const char* expected, std::function<bool(CMyModalDialog&)> ready,
                 std::function<void(CMyModalDialog&)> act = nullptr)
    {
        SetPopupShownHook(
            [this, expected, ready, act](CMyModalDialog& popup, const char* name)
            {
                mName = name;
                QTimer::singleShot(0,
                                   [this, &popup, expected, ready, act]
                                   {
                                       RunUntil([&] { return !ready || ready(popup); });
                                       mReady = !ready || ready(popup);
                                       if (act)
                                           act(popup);
                                       Drain();
                                       mPng = ui_test::RenderWindowToPng(popup,
                                                                         std::string("popup_") + expected);
                                       popup.EndDialog(7);
                                   });
            });
    }
    static std::u16string Text(CWnd& popup, int id)
    {
        CString text;
        popup.GetDlgItem(id)->GetWindowText(text);
        return std::u16string(text.c_str(), size_t(text.GetLength()));
    }
    static void Click(CWnd& popup, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(popup.GetDlgItem(id)))->click();
    }

    std::string mName;
    std::string mPng;
    bool mReady = false;
};

TEST_F(PopupWindows, LicenceShowsTheEnglishTextFormatted)
{
    OnShown("eula",
            [](CMyModalDialog& popup)
            {
                auto& eula = static_cast<CPopupEula&>(popup);
                return eula.GetLicenceText().GetTextLength() > 0;
            });
    EXPECT_EQ(RunEulaPopup(nullptr, 0), 7);
    EXPECT_EQ(mName, "eula");
    EXPECT_TRUE(mReady);
    EXPECT_FALSE(mPng.empty());
}

TEST_F(PopupWindows, ErrorReportOpensShortAndTheBoxOpensTheReportPart)
{
    int shortHeight = 0, longHeight = 0;
    std::u16string closeCaption;
    OnShown("errorreport", nullptr,
            [&](CMyModalDialog& popup)
            {
                CRect rect;
                popup.GetWindowRect(&rect);
                shortHeight = rect.Height();
                EXPECT_FALSE(popup.GetDlgItem(1308)->GetStyle() & WS_VISIBLE);
                Click(popup, 1303);
                popup.GetWindowRect(&rect);
                longHeight = rect.Height();
                closeCaption = Text(popup, 1302);
                EXPECT_TRUE(popup.GetDlgItem(1308)->GetStyle() & WS_VISIBLE);
            });
    ZEVSTATUS status(ZEVSTATUS_SYSTEM_INFO);
    EXPECT_EQ(RunErrorReportPopup(nullptr, u"The map could not be copied.", &status), 7);
    EXPECT_EQ(longHeight - shortHeight, 210);
    EXPECT_EQ(closeCaption, u"Don't send");
    EXPECT_FALSE(mPng.empty());
}

TEST_F(PopupWindows, AboutSelfUpdateAndIssueReportOpen)
{
    const struct
    {
        const char* name;
        std::function<int()> run;
    } popups[] = {
        {"about", [] { return RunAboutPopup(nullptr); }},
        {"selfupdate", [] { return RunSelfUpdatePopup(nullptr); }},
        {"issuereport",
         []
         {
             static ZEVSTATUS status(ZEVSTATUS_SYSTEM_INFO);
             return RunIssueReportPopup(nullptr, &status);
         }},
    };
    for (const auto& popup : popups)
    {
        SCOPED_TRACE(popup.name);
        mPng.clear();
        OnShown(popup.name, nullptr);
        EXPECT_EQ(popup.run(), 7);
        EXPECT_EQ(mName, popup.name);
        EXPECT_FALSE(mPng.empty());
    }
}
} // namespace
