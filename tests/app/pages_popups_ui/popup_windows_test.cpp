// The popups' windows on the default skin: each opens with its controller,
// shows what it was given, and is saved as a PNG for a look; the error
// report's details toggle and the licence's formatted text on the real window.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../pages_windows/program_fixture.h"
#include "backend/zevr_account.h"
#include "controls/pellora_grid_ctrl.h"
#include "baselib/records/zevobject.h"
#include "pages/framework/item_resizer.h"
#include "pages/popups/popup_port.h"
#include "pages/popups/popup_views.h"
#include "pages/popups/self_update_flow.h"
#include "pages/popups/vindop_control.h"
#include "shell/build_version.h"
#include "shell/main_app_control.h"
#include "shell/status_history.h"
#include "ui/dialog.h"
#include "ui/qt_interop.h"
#include "ui_language.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
// The program's port, with a device that holds the objects the test gives.
class CONTENT_PORT final : public POPUP_PORT
{
public:
    // The wrapped port is kept by reference, so it must outlive this one. The tests pass
    // GetPopupPort() here before they install this port with SetPopupPort, so the forwarded calls
    // reach the earlier port and do not come back here.
    explicit CONTENT_PORT(POPUP_PORT& base) : mBase(base) {}
    std::u16string TranslateText(const std::u16string& key) override { return mBase.TranslateText(key); }
    // Recorded and not passed on, so a test can compare the whole list of events in order, and
    // nothing else in the program reacts to them.
    void FireEvent(uint32_t id, intptr_t first) override { fired.push_back({id, first}); }
    void SetUrlToOpen(const std::u16string& url) override { mBase.SetUrlToOpen(url); }
    bool HasLinkOpener() override { return mBase.HasLinkOpener(); }
    void OpenInBrowser(const std::u16string& url) override { mBase.OpenInBrowser(url); }
    std::vector<LANGUAGE_CHOICE> GetLanguages() override { return mBase.GetLanguages(); }
    void SetLanguage(int lcid) override { mBase.SetLanguage(lcid); }
    void ClearTranslationCache() override { mBase.ClearTranslationCache(); }
    std::u16string GetLicencePath(const std::u16string& file) override { return mBase.GetLicencePath(file); }
    std::u16string GetProductVersion() override { return mBase.GetProductVersion(); }
    std::u16string GetConfigVersionText() override { return mBase.GetConfigVersionText(); }
    bool GetServiceUrl(std::u16string& url) override { return mBase.GetServiceUrl(url); }
    std::u16string GetSessionServerUrl() override { return mBase.GetSessionServerUrl(); }
    std::u16string GetHelpUrl() override { return mBase.GetHelpUrl(); }
    bool IsSelfUpdateFound() override { return mBase.IsSelfUpdateFound(); }
    bool GetConfigBool(const char* section, const char* key, bool def) override
    {
        return mBase.GetConfigBool(section, key, def);
    }
    bool UploadErrorReport(const ZEVSTATUS* status, const std::u16string& notes) override
    {
        // A test that sets upload gets that answer without any report leaving through the base
        // port; with upload unset, the base port does the upload.
        return upload.has_value() ? *upload : mBase.UploadErrorReport(status, notes);
    }
    // Answers 1 at once. A real box would wait for a user and hold up the test.
    int ShowMessageBox(int, const std::u16string&, const std::u16string&, int) override { return 1; }
    void SaveSkinForSelfUpdate() override {}
    std::u16string FormatSize(int64_t bytes, int flags) override { return mBase.FormatSize(bytes, flags); }
    // A fixed day, so what a popup works out from today's date is the same on whatever day the
    // test runs.
    DATETYPE GetToday() override { return DATETYPE(2024, 6, 15); }
    bool GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int) override
    {
        // An unknown handle gives false and leaves the caller's object as it was; a known one is
        // copied out, so later changes to the copy do not reach the map.
        const auto it = objects.find(handle);
        if (it == objects.end())
            return false;
        object = it->second;
        return true;
    }
    // erase returns how many entries went, 0 or 1, so clearing the same handle a second time gives
    // false.
    bool ClearDeviceObject(uint32_t handle) override { return objects.erase(handle) != 0; }
    void CloseObject(uint32_t) override {}
    std::u16string GetContentDisplayName(const _ZEVROBJECT& object) override
    {
        // Property 260 is where Content() puts the name. The added " (map)" makes the display name
        // differ from the stored one, so a list on the saved picture shows which of the two it
        // used.
        return object.GetPropertyString(260, u"") + u" (map)";
    }
    std::u16string GetStatusHistory() override { return mBase.GetStatusHistory(); }

    // The device's content by handle. The key has to equal the object's own handle field, since
    // lookups and deletions here go by the key alone.
    std::map<uint32_t, _ZEVROBJECT> objects;
    std::vector<std::pair<uint32_t, intptr_t>> fired;
    std::optional<bool> upload; // the upload's answer; unset: the program's

private:
    POPUP_PORT& mBase;
};

// Builds an object as the device would hand it over: the name as a string under property 260 and
// the size as a 64-bit number under 1542. A size such as 3200000000 is past the range of a signed
// 32-bit value, hence the INT64 type.
_ZEVROBJECT Content(uint32_t handle, const std::u16string& name, int64_t size)
{
    _ZEVROBJECT object;
    object.handle = handle;
    _ZEVPROPERTY text(RK_TYPE_STRING);
    text.id = _ZEVPROPID(260);
    text.value.SetString(name);
    object.properties.push_back(text);
    _ZEVPROPERTY bytes(RK_TYPE_INT64);
    bytes.id = _ZEVPROPID(1542);
    bytes.value.SetInt64(size);
    object.properties.push_back(bytes);
    return object;
}

class PopupWindows : public SkinnedSuite
{
protected:
    // The hook holds this fixture and, through act, references to a test's locals. Left in place,
    // it would run on dead objects when a later test opens a popup.
    void TearDown() override { SetPopupShownHook(nullptr); }

    // Once the popup named name is up, waits until ready holds (at most 5 s),
    // runs act, saves the picture (popup_<picture>, the popup's name by default) and ends the popup with 7.
    void OnShown(const char* expected, std::function<bool(CMyModalDialog&)> ready,
                 std::function<void(CMyModalDialog&)> act = nullptr, const char* picture = nullptr)
    {
        // Built into a string of its own right away, because a caller may pass the c_str() of a
        // temporary that is gone once OnShown returns.
        const std::string png = std::string("popup_") + (picture != nullptr ? picture : expected);
        // ready and act are copied into the hook, but what they capture by reference is not: the
        // locals they fill must live until the Run...Popup call that follows has returned.
        SetPopupShownHook(
            [this, png, ready, act](CMyModalDialog& popup, const char* name)
            {
                mName = name;
                // Put off to the event loop, so the hook returns first and the popup can finish
                // opening. The popup is captured by reference, which holds because EndDialog is
                // the last thing done with it.
                QTimer::singleShot(0,
                                   [this, &popup, png, ready, act]
                                   {
                                       // Without a ready condition this passes at once. When the
                                       // wait runs out it just returns, and act and the picture
                                       // still follow, so a popup that never gets ready is ended
                                       // and cannot hang the test.
                                       RunUntil([&] { return !ready || ready(popup); });
                                       // Asked once more, since the wait's own result is not kept:
                                       // mReady is false exactly when the condition does not hold
                                       // at this point.
                                       mReady = !ready || ready(popup);
                                       if (act)
                                           act(popup);
                                       // Lets the repaints and layout that act caused take place
                                       // before the picture is taken.
                                       Drain();
                                       mPng = ui_test::RenderWindowToPng(popup, png);
                                       // The tests here expect 0 from a popup that ends itself by
                                       // its own button, so a 7 from the Run...Popup call shows
                                       // that the popup stayed open until this line.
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
    // Presses the button through Qt's own click(), so the popup's normal handling runs before this
    // returns. The id must belong to a control backed by a QAbstractButton; a disabled one ignores
    // the click.
    static void Click(CWnd& popup, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(popup.GetDlgItem(id)))->click();
    }
    // The colour of a point inside the button, off its caption and its focus frame, as drawn.
    static QColor ButtonFill(CMyModalDialog& popup, int id)
    {
        // A state just changed, such as a button newly shown, has to be painted before the picture
        // is read.
        Drain();
        const QImage shot = ui_test::RenderWindow(popup);
        CRect client, r;
        popup.GetClientRect(&client);
        popup.GetDlgItem(id)->GetWindowRect(&r);
        popup.ScreenToClient(&r);
        // Picture pixels per client unit, which is not 1 on a scaled screen. With an 800 pixel
        // picture of a 400 wide client the scale is 2, and a button at left 100, top 200, height
        // 30 is sampled at pixel (220, 430).
        const qreal scale = qreal(shot.width()) / client.Width();
        return QColor(shot.pixel(int((r.left + 10) * scale), int((r.top + r.Height() / 2) * scale)));
    }
    // A key typed into the window, as the user types it.
    static void Type(CWnd& w, Qt::Key key, const QString& text)
    {
        // The events go straight to the widget and are handled before sendEvent returns. Qt offers
        // a key the widget does not accept to its parents, so an Enter refused by an edit would
        // reach the popup.
        QWidget* target = ui_qt::WidgetOf(&w);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
    }

    // Filled by the hook from OnShown while the popup is up, and read after the Run...Popup call
    // returns. mPng stays empty if no picture was saved.
    std::string mName;
    std::string mPng;
    bool mReady = false;
};

TEST_F(PopupWindows, LicenceShowsTheEnglishTextFormatted)
{
    // Waits for text in the control before the picture is taken; a text that never arrives leaves
    // mReady false and fails the check below.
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

// "Send" reads as the popup's primary action (the accent) while the notes keep Enter as a new line:
// typing Enter there neither sends nor ends the popup.
TEST_F(PopupWindows, ErrorReportOpensShortAndTheBoxOpensTheReportPart)
{
    // Filled while the popup is open and judged after it has ended, when its controls can no
    // longer be asked.
    int shortHeight = 0, longHeight = 0;
    std::u16string closeCaption, notes;
    QColor sendFill, closeFill;
    bool openAfterEnter = false;
    OnShown("errorreport", nullptr,
            [&](CMyModalDialog& popup)
            {
                // Close alone, then Close and Send as a pair, each centred in the popup.
                const auto centreOffset = [&popup](int left, int right)
                {
                    CRect client, a, b;
                    popup.GetClientRect(&client);
                    popup.GetDlgItem(left)->GetWindowRect(&a);
                    popup.GetDlgItem(right)->GetWindowRect(&b);
                    popup.ScreenToClient(&a);
                    popup.ScreenToClient(&b);
                    // Twice the distance between the middle of the two outer edges and the middle
                    // of the client, so a limit of 1 allows half a pixel. In a 400 wide client,
                    // buttons at 100 to 190 and 210 to 300 give 100 + 300 - 400 = 0. Passing one
                    // id twice measures a single button.
                    return (a.left + b.right) - client.Width();
                };
                CRect rect;
                popup.GetWindowRect(&rect);
                shortHeight = rect.Height();
                // Send starts hidden, so Close is measured alone here. After the click on 1303 the
                // same measure is taken over both buttons, which proves that Close has moved to
                // make room.
                EXPECT_FALSE(popup.GetDlgItem(1308)->GetStyle() & WS_VISIBLE);
                EXPECT_LE(std::abs(centreOffset(1302, 1302)), 1);
                Click(popup, 1303);
                popup.GetWindowRect(&rect);
                longHeight = rect.Height();
                EXPECT_LE(std::abs(centreOffset(1302, 1308)), 1);
                closeCaption = Text(popup, 1302);
                EXPECT_TRUE(popup.GetDlgItem(1308)->GetStyle() & WS_VISIBLE);

                // Taken after the toggle, because Send is not drawn while the report part is
                // closed.
                sendFill = ButtonFill(popup, 1308);
                closeFill = ButtonFill(popup, 1302);

                CWnd* edit = popup.GetDlgItem(1305);
                edit->SetFocus();
                Type(*edit, Qt::Key_A, "a");
                Type(*edit, Qt::Key_Return, "\r");
                // A letter after Enter shows that the edit still takes input and that the break
                // landed between the two, not merely at the end.
                Type(*edit, Qt::Key_B, "b");
                Drain();
                notes = Text(popup, 1305);
                // The handle is checked first, so visibility is asked only of a window that still
                // exists.
                openAfterEnter = CWnd::IsWindowHandle(popup.GetSafeHwnd()) && popup.IsWindowVisible();
            });
    ZEVSTATUS status(ZEVSTATUS_SYSTEM_INFO);
    EXPECT_EQ(RunErrorReportPopup(nullptr, u"The map could not be copied.", &status), 7);
    // The click on 1303 must add exactly this much height, so the check holds whatever the short
    // popup's own height is.
    EXPECT_EQ(longHeight - shortHeight, 210);
    EXPECT_EQ(closeCaption, u"Don't send");
    EXPECT_EQ(sendFill, QColor(0x1F, 0x6F, 0xEB));
    EXPECT_EQ(closeFill, QColor(Qt::white));
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(notes, u"a\nb");
    EXPECT_FALSE(mPng.empty());
}

// The box reads the program's version from the document's control and the
// configuration's from the back end's account components, as the program has them.
TEST_F(PopupWindows, AboutShowsTheProgramAndConfigurationVersions)
{
    // A local stands in as the program's control while the popup runs. The global is set before
    // the popup opens, as the version label is read from it, and is cleared before this object
    // goes out of scope.
    CMainAppControl control;
    g_pMainAppControl = &control;
    ZEVR_RegisterAccountComponents();
    std::u16string version, configuration;
    // Each label and its value: the middle of their text's ink, in pixels of the picture.
    std::vector<std::pair<double, double>> rows;
    // The update panel, the line under it, License and Close.
    std::map<int, CRect> aligned;
    OnShown("about", nullptr,
            [&](CMyModalDialog& popup)
            {
                version = Text(popup, 1287);
                configuration = Text(popup, 1289);
                for (int id : {1053, 1284, 1052, 1051})
                {
                    CRect& r = aligned[id];
                    popup.GetDlgItem(id)->GetWindowRect(&r);
                    popup.ScreenToClient(&r);
                }
                Drain();
                const QImage shot = ui_test::RenderWindow(popup);
                CRect client;
                popup.GetClientRect(&client);
                const double scale = double(shot.width()) / client.Width();
                // Finds the text's vertical middle in client units. The pixel just inside the
                // control's corner gives the ground colour; the first and last pixel rows that
                // hold ink bound the text. Ink in rows 40 to 60 at scale 2 gives 25. Without ink
                // the answer is -100.
                auto inkMiddle = [&](int id)
                {
                    CRect r;
                    popup.GetDlgItem(id)->GetWindowRect(&r);
                    popup.ScreenToClient(&r);
                    const QColor ground = shot.pixelColor(int(r.left * scale) + 1, int(r.top * scale) + 1);
                    int top = -1, bottom = -1;
                    for (int y = int(r.top * scale); y < int(r.bottom * scale); ++y)
                        for (int x = int(r.left * scale); x < int(r.right * scale) && x < shot.width(); ++x)
                        {
                            const QColor c = shot.pixelColor(x, y);
                            // The three channel differences are summed: black on white gives 765
                            // and counts, while a faint 230 grey on white gives 75 and does not,
                            // so weak edge smoothing does not stretch the text's bounds.
                            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                                    std::abs(c.blue() - ground.blue()) >
                                120)
                            {
                                // top keeps the first inked row and bottom moves on with each
                                // later one; a single inked pixel settles a row, so the rest of it
                                // is skipped.
                                top = top < 0 ? y : top;
                                bottom = y;
                                break;
                            }
                        }
                    return top < 0 ? -100.0 : (top + bottom) / 2.0 / scale;
                };
                for (auto [label, value] : {std::pair{1286, 1287}, {1288, 1289}, {1290, 1291}})
                    rows.emplace_back(inkMiddle(label), inkMiddle(value));
            });
    EXPECT_EQ(RunAboutPopup(nullptr), 7);
    // Label and value read on one line, for every pair.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& [label, value] : rows)
    {
        // Two controls without ink would both give -100 and agree with each other, so the label
        // must first prove that it was drawn; an empty value then fails the comparison.
        EXPECT_GT(label, 0);
        EXPECT_NEAR(label, value, 1.0);
    }
    // Cleared while control is still alive, so the global does not point at a dead local once the
    // test returns.
    g_pMainAppControl = nullptr;
    EXPECT_EQ(version, GetBuildVersion().wideText);
    EXPECT_EQ(configuration, u"1.0d"); // the account's version until the service sends its own
    // The line under the update panel is centred on it; License and Close end where it ends.
    EXPECT_EQ(aligned[1284].left, aligned[1053].left);
    // Equal left and right edges mean equal width and a common centre, so a line that is centred
    // but shorter than the panel fails too.
    EXPECT_EQ(aligned[1284].right, aligned[1053].right);
    EXPECT_EQ(aligned[1052].left, aligned[1053].left);
    EXPECT_EQ(aligned[1051].right, aligned[1053].right);
    EXPECT_FALSE(mPng.empty());
}

// In either pack the self update's columns are as wide as their headers and texts need.
TEST_F(PopupWindows, SelfUpdateColumnsShowTheirTextsWholeInEachPack)
{
    for (int language : {2057, 0x407})
    {
        SCOPED_TRACE(language);
        // Lives for one pass of the loop, so the popup is built and measured under this language.
        ui_test::ScopedLanguage pack(language);
        // Declared inside the loop: a pass in which the grid was not found leaves it empty and
        // cannot pass on the other language's numbers.
        std::vector<std::pair<int, int>> widths; // each column's width and the width it needs
        OnShown(
            "selfupdate", nullptr,
            [&](CMyModalDialog& window)
            {
                auto* grid = dynamic_cast<CPelloraGridCtrl*>(window.GetDlgItem(SELF_UPDATE_FLOW::kListId));
                // A failed ASSERT leaves this lambda and not the test. The hook still ends the
                // popup, and the check for empty widths after the run then stops the test.
                ASSERT_NE(grid, nullptr);
                for (int column = 0; column < grid->GetColumnCount(); ++column)
                    widths.emplace_back(grid->GetColumnWidth(column), grid->GetContentWidth(column));
            },
            ("selfupdate_" + std::to_string(language)).c_str());
        EXPECT_EQ(RunSelfUpdatePopup(nullptr), 7);
        ASSERT_FALSE(widths.empty());
        for (std::size_t column = 0; column < widths.size(); ++column)
            EXPECT_GE(widths[column].first, widths[column].second) << column;
    }
}

// Runs each row of the table through the same hook. Positions are read while the window is up; the
// list's place is kept beyond the loop, since it is checked after both popups have closed.
TEST_F(PopupWindows, SelfUpdateAndIssueReportOpen)
{
    // Each with its primary button (0: none), drawn with the accent, and its title and severity picture
    // (0: none), centred on the title band.
    const struct
    {
        const char* name;
        std::function<int()> run;
        int primary;
        int header, severity;
    } popups[] = {
        {"selfupdate", [] { return RunSelfUpdatePopup(nullptr); }, 0, 0, 0},
        {"issuereport",
         []
         {
             // Static, so the status is still there after this lambda returns, should anything
             // hold on to the pointer it was given.
             static ZEVSTATUS status(ZEVSTATUS_SYSTEM_INFO);
             return RunIssueReportPopup(nullptr, &status);
         },
         1343, 1346, 1348},
    };
    CRect client, list;
    int band = 0;
    for (const auto& popup : popups)
    {
        SCOPED_TRACE(popup.name);
        mPng.clear();
        // Starts as the accent, so a popup without a primary button passes the colour check; with
        // one, the colour as drawn replaces it.
        QColor primaryFill(0x1F, 0x6F, 0xEB);
        std::vector<int> middles;
        int popupBand = 0;
        OnShown(popup.name, nullptr,
                [&](CMyModalDialog& window)
                {
                    if (popup.primary != 0)
                        primaryFill = ButtonFill(window, popup.primary);
                    popupBand = window.GetTitleBand();
                    for (int id : {popup.header, popup.severity})
                        if (id != 0)
                            middles.push_back(RectInParent(window.GetDlgItem(id), &window).CenterPoint().y);
                    // Kept from the first popup that has this list. A width of 0 means none was
                    // found yet, so a later popup cannot overwrite the numbers.
                    if (CWnd* grid = window.GetDlgItem(SELF_UPDATE_FLOW::kListId); grid && !list.Width())
                    {
                        window.GetClientRect(&client);
                        list = RectInParent(grid, &window);
                        band = window.GetTitleBand();
                    }
                });
        EXPECT_EQ(popup.run(), 7);
        EXPECT_EQ(mName, popup.name);
        EXPECT_FALSE(mPng.empty());
        EXPECT_EQ(primaryFill, QColor(0x1F, 0x6F, 0xEB));
        // Whole-number halves lose up to half a pixel, as a band of 41 gives 20, so one pixel
        // either way is allowed. Ids given as 0 added nothing to the list.
        for (int middle : middles)
            EXPECT_NEAR(middle, popupBand / 2, 1);
    }
    // The self update's list on the popup's margin, a margin under the title band.
    EXPECT_EQ(list.left, 16);
    // Client coordinates start at 0, so client.right is the client's width and the check asks for
    // the same 16 on the right as on the left.
    EXPECT_EQ(list.right, client.right - 16);
    EXPECT_GT(band, 0);
    EXPECT_EQ(list.top, band + 16);
}

TEST_F(PopupWindows, IssueReportIsItsQuestionAndButtonsUntilTheUploadShows)
{
    // Must wrap the current port before it is installed itself; taken afterwards, GetPopupPort()
    // would no longer name the port to forward to.
    CONTENT_PORT port(GetPopupPort());
    SetPopupPort(&port);
    struct LOOK
    {
        CRect client, message, send, status, bar;
        bool statusShown = false, barShown = false;
        bool clientInRegion = false; // what a window system shows and clicks reach
    };
    // Copies the popup's layout at one moment in client coordinates. It is called before and after
    // the click on Send, and the two copies are compared once the popup is gone.
    const auto look = [](CMyModalDialog& popup)
    {
        LOOK out;
        popup.GetClientRect(&out.client);
        const QRegion mask = ui_qt::WidgetOf(&popup)->mask();
        // An empty mask means that the widget has no region and shows whole. Otherwise the client
        // minus the mask must leave nothing: a 400 by 300 client under a 400 by 200 mask leaves a
        // strip of 100 and gives false.
        out.clientInRegion =
            mask.isEmpty() ||
            QRegion(0, 0, out.client.Width(), out.client.Height()).subtracted(mask).isEmpty();
        out.message = RectInParent(popup.GetDlgItem(1347), &popup);
        out.send = RectInParent(popup.GetDlgItem(1343), &popup);
        out.status = RectInParent(popup.GetDlgItem(1351), &popup);
        out.bar = RectInParent(popup.GetDlgItem(1350), &popup);
        out.statusShown = popup.GetDlgItem(1351)->IsWindowVisible();
        out.barShown = popup.GetDlgItem(1350)->IsWindowVisible();
        return out;
    };
    struct CASE
    {
        const char* what;
        bool uploaded;
    };
    for (const CASE& c : {CASE{"sent", true}, CASE{"refused", false}})
    {
        SCOPED_TRACE(c.what);
        // Set before the popup runs, because the click on Send inside the hook asks the port for
        // this answer.
        port.upload = c.uploaded;
        LOOK before, after;
        CRect windowBefore, windowAfter;
        std::u16string status;
        OnShown("issuereport", nullptr,
                [&](CMyModalDialog& popup)
                {
                    // The user reads the question first: the popup's region has followed its start.
                    QElapsedTimer read;
                    read.start();
                    // Events are processed during the wait. A plain sleep would hold back the very
                    // region updates it waits for.
                    while (read.elapsed() < 300)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    before = look(popup);
                    popup.GetWindowRect(&windowBefore);
                    Click(popup, 1343);
                    // Lets the upload's outcome and the new layout arrive before the second look.
                    Drain();
                    after = look(popup);
                    popup.GetWindowRect(&windowAfter);
                    status = Text(popup, 1351);
                },
                c.uploaded ? "issuereport_sent" : "issuereport_refused");
        static ZEVSTATUS report(ZEVSTATUS_SYSTEM_INFO);
        EXPECT_EQ(RunIssueReportPopup(nullptr, &report), 7);
        // Before Send: no room kept for the hidden status and bar, the buttons a grid gap under the message.
        EXPECT_FALSE(before.statusShown);
        EXPECT_FALSE(before.barShown);
        EXPECT_EQ(before.send.top - before.message.bottom, 16);
        // After: the popup grew about its centre to show the status and the upload's bar above the
        // buttons, nothing overlapping and nothing outside.
        EXPECT_TRUE(before.clientInRegion);
        EXPECT_TRUE(after.clientInRegion);
        EXPECT_TRUE(after.statusShown);
        EXPECT_TRUE(after.barShown);
        // The expected text goes through the same translation as the program's texts, so the check
        // does not depend on the language the suite runs in.
        EXPECT_EQ(status, CMainAppControl::TranslateText(c.uploaded ? u"Device report has been successfully sent. Thank you!"
                                                                    : u"Failed to upload the device report!"));
        EXPECT_EQ(after.send.top - after.status.bottom, 16);
        EXPECT_GE(after.bar.top, after.message.bottom);
        // Together with the check before it, this fixes the order from top to bottom: message,
        // bar, status, buttons.
        EXPECT_LE(after.bar.bottom, after.status.top);
        EXPECT_LE(after.send.bottom, after.client.bottom);
        // The room under the buttons is unchanged, so the growth went in above them.
        EXPECT_EQ(after.client.bottom - after.send.bottom, before.client.bottom - before.send.bottom);
        // Growth is shared between top and bottom: 40 more pixels move the top up by 20 and the
        // bottom down by 20. An odd amount cannot be split evenly, hence the tolerance of 1.
        EXPECT_NEAR(windowAfter.CenterPoint().y, windowBefore.CenterPoint().y, 1);
    }
    EXPECT_FALSE(mPng.empty());
    // The port is a local of this test, so it must be taken out before the test returns.
    SetPopupPort(nullptr);
}

TEST_F(PopupWindows, VinPopupWarnsInRedUntilTheValuesPassThenEndsWithThem)
{
    std::u16string warning;
    bool warningShown = false;
    OnShown("vindop", nullptr,
            [&](CMyModalDialog& popup)
            {
                EXPECT_FALSE(popup.GetDlgItem(1340)->GetStyle() & WS_VISIBLE);
                // A well-formed date that does not exist, as February has no 31st, so the check
                // must know the calendar and not just the pattern.
                popup.GetDlgItem(1338)->SetWindowText(u"31/02/2020");
                Click(popup, 1);
                warningShown = (popup.GetDlgItem(1340)->GetStyle() & WS_VISIBLE) != 0;
                // Escape does nothing.
                popup.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
    VINDOP_VALUES values;
    values.vin = u"QVXA1AB12CD345678";
    values.vinEditable = false;
    values.header = u"Please enter the vehicle number and the date of first registration.";
    // The 7 proves two things: the bad date was not accepted, which would have given 0, and the
    // cancel command was ignored.
    EXPECT_EQ(RunVinDopPopup(nullptr, values), 7);
    EXPECT_TRUE(warningShown);
    EXPECT_FALSE(mPng.empty());

    // Accepted: the popup ends with 0 and hands back what was typed.
    SetPopupShownHook(
        [](CMyModalDialog& popup, const char*)
        {
            // Nothing in this hook ends the popup, so the run returns only if the popup accepts
            // the values and closes itself.
            QTimer::singleShot(0,
                               [&popup]
                               {
                                   popup.GetDlgItem(1338)->SetWindowText(u"1/2/2021");
                                   Click(popup, 1);
                               });
        });
    EXPECT_EQ(RunVinDopPopup(nullptr, values), 0);
    // The date comes back exactly as typed, without padding to two digits.
    EXPECT_EQ(values.date, u"1/2/2021");
    EXPECT_TRUE(values.changed);
    EXPECT_EQ(values.message, PopupVinDopControl::kAnnualMessage);
}

TEST_F(PopupWindows, ExpiredContentListsTheObjectsAndDeleteRemovesThem)
{
    CONTENT_PORT port(GetPopupPort());
    port.objects[11] = Content(11, u"Western Europe", 3200000000LL);
    port.objects[12] = Content(12, u"Speed cameras", 2400000);
    SetPopupPort(&port);
    // Starts at -1, so a hook that never ran cannot be mistaken for an empty list.
    int rows = -1, rowHeight = 0, headerHeight = 0;
    CRect list, client, button, message;
    OnShown("cleanexpired", nullptr,
            [&](CMyModalDialog& popup)
            {
                popup.GetDlgItem(1051)->GetWindowRect(&button);
                popup.ScreenToClient(&button);
                message = RectInParent(popup.GetDlgItem(1238), &popup);
                rowHeight = static_cast<CPopupCleanExpired&>(popup).GetGrid().GetRowHeight();
                headerHeight = static_cast<CPopupCleanExpired&>(popup).GetGrid().GetHeaderHeight();
                rows = static_cast<CPopupCleanExpired&>(popup).GetGrid().GetRowCount();
                popup.GetClientRect(&client);
                static_cast<CPopupCleanExpired&>(popup).GetGrid().GetWindowRect(&list);
                popup.ScreenToClient(&list);
                // Escape does nothing.
                popup.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
    const std::list<uint32_t> expired{11, 12};
    // Ended by the hook without a deletion, so both objects are still on the port for the second
    // run below.
    EXPECT_EQ(RunCleanExpiredPopup(nullptr, expired), 7);
    EXPECT_EQ(rows, 2);
    // The list keeps the popup's 16 px margin on both sides.
    EXPECT_EQ(list.left, 16);
    EXPECT_EQ(list.right, client.right - 16);
    EXPECT_EQ(button.top - list.bottom, 16);
    // No empty space: the list starts a grid gap under the message and is as high as its two rows, and
    // the popup ends where the template ends it under Delete.
    EXPECT_EQ(list.top - message.bottom, 16);
    EXPECT_EQ(list.Height(), headerHeight + 2 * rowHeight);
    // The template's figures leave 359 - 321 - 22 = 16 units under the button. Each figure is
    // converted on its own, since rounding the parts can give another pixel count than converting
    // 16 at once.
    EXPECT_EQ(client.bottom - button.bottom, DluToPixelsY(359) - DluToPixelsY(321) - DluToPixelsY(22));
    EXPECT_FALSE(mPng.empty());

    SetPopupShownHook([](CMyModalDialog& popup, const char*)
                      { QTimer::singleShot(0, [&popup] { Click(popup, 1051); }); });
    EXPECT_EQ(RunCleanExpiredPopup(nullptr, expired), 0);
    EXPECT_TRUE(port.objects.empty());
    // Comparing the whole list shows that the two deletions together cause one refresh, not one
    // per object, and no other event.
    EXPECT_EQ(port.fired, (std::vector<std::pair<uint32_t, intptr_t>>{{ZEV_EVENT_REFRESH, 113}}));
    SetPopupPort(nullptr);
}

TEST_F(PopupWindows, HistoryOpensScrolledToItsEnd)
{
    // The history is shared by the whole program. It is emptied here so that the line count is
    // known, and again at the end so that later tests do not see these lines.
    StatusHistory::Clear();
    // Makes 100 lines, every tenth of them empty: 13 gives "Status message number 3" and 20 gives
    // an empty line, so blank entries count towards the scrolling as well.
    for (int line = 1; line <= 100; ++line)
        StatusHistory::Append(line % 10 == 0 ? std::u16string()
                                             : u"Status message number " +
                                                   std::u16string(1, char16_t(u'0' + line % 10)));
    int firstVisible = -1;
    // Waits for the first sign of scrolling. If there is none, the run goes on after the time
    // limit and firstVisible stays at 0, which fails the check for more than 50.
    OnShown(
        "history",
        [](CMyModalDialog& popup)
        { return static_cast<CPopupHistory&>(popup).GetText().GetFirstVisibleLine() > 0; },
        [&](CMyModalDialog& popup)
        { firstVisible = static_cast<CPopupHistory&>(popup).GetText().GetFirstVisibleLine(); });
    EXPECT_EQ(RunHistoryPopup(nullptr), 7);
    EXPECT_GT(firstVisible, 50);
    EXPECT_FALSE(mPng.empty());
    StatusHistory::Clear();
}

TEST_F(PopupWindows, AlertShowsItsTextInTheCornerAndClosesItself)
{
    // Unlike the Run...Popup calls, this returns while the alert is still up, so the test itself
    // must keep the event loop running.
    CPopupEvent* alert = CPopupEvent::ShowAlert(nullptr, CPopupEvent::IDD, u"Device Connected");
    ASSERT_NE(alert, nullptr);
    CWnd* window = alert->GetParent();
    ASSERT_NE(window, nullptr);
    // Kept for the wait at the end: once the alert has closed itself, the window pointer may no
    // longer be used, but a handle can still be asked about.
    const HWND handle = window->GetSafeHwnd();
    CString text;
    alert->GetDlgItem(1103)->GetWindowText(text);
    EXPECT_EQ(std::u16string(text.c_str()), u"Device Connected");
    // The condition never holds, so this simply runs the event loop for 600 ms.
    RunUntil([] { return false; }, 600); // the fade-in
    EXPECT_FALSE(ui_test::RenderWindowToPng(*window, "popup_alert").empty());
    // The close box at the caption's right draws its cross in the palette's secondary text colour on the
    // light caption, never black.
    const CRect caption = static_cast<CBCGPPopupWindow*>(window)->GetCaptionRect();
    const QImage shot = ui_test::RenderWindow(*window);
    const qreal scale = qreal(shot.width()) / caption.Width();
    int cross = 0, black = 0;
    // Searches the square at the caption's right end, as wide as the caption is high, less one
    // unit at the top and at the right to keep the window's edge out of the count.
    for (int y = int((caption.top + 1) * scale); y < int(caption.bottom * scale); ++y)
        for (int x = int((caption.right - caption.Height()) * scale); x < int((caption.right - 1) * scale); ++x)
        {
            const QColor c = shot.pixelColor(x, y);
            // An exact match: pixels blended by edge smoothing do not count, so the few asked for
            // below must be solid strokes of the cross.
            cross += c == QColor(0x52, 0x60, 0x6D);
            black += c.lightness() < 30;
        }
    EXPECT_GT(cross, 8);
    EXPECT_EQ(black, 0);
    // No main window: a press only does what the alert does with it.
    alert->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // The wait returns whether the condition came true, so an alert still open after 6 seconds
    // fails here.
    EXPECT_TRUE(RunUntil([handle] { return !CWnd::IsWindowHandle(handle); }, 6000));

    CPopupEvent* message = CPopupEvent::ShowAlert(nullptr, CPopupEvent::IDD_MESSAGE,
                                                  u"Thank you for buying:\nWestern Europe, Speed cameras");
    ASSERT_NE(message, nullptr);
    RunUntil([] { return false; }, 600);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*message->GetParent(), "popup_alert_message").empty());
    // Fetched before the wait, since message itself may be gone by the time the window closes.
    const HWND second = message->GetParent()->GetSafeHwnd();
    EXPECT_TRUE(RunUntil([second] { return !CWnd::IsWindowHandle(second); }, 6000));
}
} // namespace
