// The basic install wizard's window with its controller on a scripted model
// and the demo service's regions, drawn from the default skin: the region
// rows with their action buttons, the map, the storage bar's text on the size
// label, the details list sliding in; saved under the build's screenshots
// folder for a look. The region-list order and the action-cell looks are
// table tests without a window.
#include "pages/install/install_more_view.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <utility>

#include "../install_model/model_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "controls/skin_values.h"
#include "pages/framework/item_resizer.h"
#include "pages/install/install_more_control.h"
#include "recording_view.h"
#include "shell/main_app_control.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// Expected texts go through the same lookup as the page's own, so the comparisons hold in whatever
// language is loaded.
std::u16string T(const char16_t* key)
{
    return CMainAppControl::TranslateText(key);
}

// The demo service's regions as the back end hands their outlines over: keys
// 1 up in file order, bounds in degrees from the outlines.
REGION_OUTLINES ReadDemoOutlines()
{
    REGION_OUTLINES out;
    QFile file(QString::fromStdString((DataDir() / "demo_service" / "regions.json").string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray regions = QJsonDocument::fromJson(file.readAll()).object().value("regions").toArray();
    uint32_t key = 0;
    for (const QJsonValue& value : regions)
    {
        const QJsonObject region = value.toObject();
        // Each limit starts at the opposite end of its range, so the first point replaces all
        // four.
        double west = 180, east = -180, south = 90, north = -90;
        for (const QJsonValue& polygon : region.value("outline").toArray())
        {
            for (const QJsonValue& point : polygon.toArray())
            {
                // A point lists its longitude first and its latitude second.
                const double lon = point.toArray().at(0).toDouble(), lat = point.toArray().at(1).toDouble();
                west = std::min(west, lon), east = std::max(east, lon);
                south = std::min(south, lat), north = std::max(north, lat);
            }
        }
        REGION_HOTSPOT_DEF def;
        // The first character of the colour text is dropped and the rest read as hexadecimal:
        // "#0A0B0C" becomes 0x0A0B0C.
        def.maskColour = uint32_t(region.value("mask_colour").toString().mid(1).toUInt(nullptr, 16));
        // Degrees become map units counted from the west and north edges, then the box is widened.
        // West -10.5 gives 169.5, cut to 169, less 1 is 168; east 15.2 gives 195.2, cut to 195,
        // plus 2 is 197. The larger addition makes up for the cut, which moves a right edge
        // inwards.
        def.left = int32_t(west + 180) - 1, def.right = int32_t(east + 180) + 2;
        // Latitude is turned round because rows count downwards: north 60.3 gives 29.7 and a top
        // of 28, south 35.5 gives 54.5 and a bottom of 56.
        def.top = int32_t(90 - north) - 1, def.bottom = int32_t(90 - south) + 2;
        // Counted up before use, so the first region gets key 1. The content table below refers to
        // the regions by these keys.
        out.regions[++key] = def;
    }
    out.word = uint32_t(out.regions.size());
    return out;
}

// Runs the wizard's real controller but answers the device question itself, and lets the test wait
// for the set-up worker.
class STEPPED_WIZARD final : public InstallMoreControl
{
public:
    using InstallMoreControl::InstallMoreControl;
    using InstallMoreControl::JoinSetUp;
    // The worker calls the virtual ReadConnectedDevice below. It has to end while this class still
    // exists, because once this destructor is done the override is no longer the one called.
    ~STEPPED_WIZARD() override { JoinSetUp(); }
    std::function<void()> step;
    // Counts ProcessEvents calls: with 2 the first call lowers it to 1 and the second runs the
    // step. Later calls go below zero and do not match again.
    int runAfter = 2;
    void ProcessEvents() override
    {
        InstallMoreControl::ProcessEvents();
        if (--runAfter == 0)
        {
            if (auto s = std::exchange(step, nullptr))
                s();
        }
    }

protected:
    bool ReadConnectedDevice(int32_t* kind) override
    {
        // The kind is optional for the caller; a null pointer asks only whether a device is there.
        if (kind != nullptr)
            *kind = 2;
        return true;
    }
};

class InstallMoreViewLook : public ModelFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The program's start comes first, then the working folder, since the skin's path is
        // relative to the data folder. The old folder is kept so that other suites find it
        // unchanged.
        StartProgramOnce();
        s_previous = std::filesystem::current_path();
        std::filesystem::current_path(DataDir());
        s_skin = new CSkinResources(u"skin\\zevskin.json");
        g_SkinResources = s_skin;
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse: the visual manager goes while the skin still exists, and the
        // global pointer is cleared before the skin is deleted, so nothing can reach it
        // afterwards.
        CBCGPVisualManager::DestroyInstance();
        g_SkinResources = nullptr;
        delete s_skin;
        std::filesystem::current_path(s_previous);
    }
    void SetUp() override
    {
        ModelFixture::SetUp();
        mPort.translate = false;
    }
    void TearDown() override
    {
        // Jobs started by a page can still be working on the model, so they get up to ten seconds
        // to finish before the base class takes the fixture down.
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        ModelFixture::TearDown();
    }
    // Maps of three demo regions, one of them out of date, and a system update.
    void BuildContent()
    {
        struct ENTRY
        {
            const char16_t* id;
            uint32_t region;
            int32_t current;
            const char16_t* category;
            const char16_t* type;
        };
        // Five items in four regions, because region 1 holds two of them; this is where the four
        // rows expected of the list come from. Region 4 is left out, and the keys must match those
        // given to Build below.
        const ENTRY entries[] = {
            {u"Western Europe", 1, 0, u"Maps", u"x-map"},
            {u"Speed cameras West", 1, 1, u"Speed cameras", u"x-speedcam"},
            {u"Central Europe", 2, 1, u"Maps", u"x-map"},
            {u"Northern Europe", 3, -1, u"Maps", u"x-map"},
            {u"Device software", 5, 0, u"System updates", u"x-system"},
        };
        for (const ENTRY& e : entries)
        {
            INSTALL_ITEM* item = Add({.id = e.id,
                                      .region = e.region,
                                      .current = e.current,
                                      .category = e.category,
                                      .type = e.type});
            item->display_name = e.id;
            item->versions.back().m_size = 420'000'000;
        }
        // The index follows the table above: the fifth entry is the device software. Keep both in
        // step when entries are added.
        mManager.records[4]->is_system = true;
        // The manager gets only a pointer to the outlines, so they live in the fixture and not on
        // this function's stack.
        mOutlines = ReadDemoOutlines();
        mManager.definitions = &mOutlines;
        _DRIVESIZEDETAILS storage;
        storage.name = u"Internal memory";
        storage.m_usedSpace = 8'000'000'000;
        storage.m_totalSpace = 3'000'000'000;
        storage.m_remainingSpaceAfterInstall = 4'000'000'000;
        storage.m_reservedSpace = 900'000'000;
        storage.m_addedSize = 1'300'000'000;
        mManager.sizes = {storage};
        Build({1, 2, 3, 5});
        mModel->SetSpaceResultTimeout(300);
    }
    int Left(CInstallMoreView& dialog, CWnd& wnd) { return dialog.LeftOf(wnd); }

    REGION_OUTLINES mOutlines;
    static inline CSkinResources* s_skin = nullptr;
    static inline std::filesystem::path s_previous;
};

TEST_F(InstallMoreViewLook, RegionRowsActionsMapAndDetailsSlideInTheDefaultSkin)
{
    BuildContent();
    CInstallMoreView dialog;
    auto* control = new STEPPED_WIZARD(dialog.GetView(), 1);
    std::string pagePng, detailsPng;
    int rows = -1, hotspots = 0;
    bool actionButtons = true, systemYellow = false, actionFlat = false;
    std::u16string sizeText, cycledFrom, cycledTo;
    COLORREF highlighted = 0, cleared = 0, actionBackground = 0;
    int detailsRows = -1, firstRightStep = 0, firstLeftStep = 0, expectedLeftStep = 0, detailsEnd = 0;
    int homeLeft = 0, listEnd = 0, closeFirstStep = 0;
    CRect client, regionPlace, detailsPlace, hidePlace;
    control->step = [&]
    {
        CRegionListGrid& list = dialog.GetRegionList();
        dialog.GetClientRect(&client);
        // Measured before anything slides, since the details list is later compared with this
        // place.
        regionPlace = RectInParent(&list, &dialog);
        // The set-up as its timers run it: the worker reads the device, the list is filled on this thread.
        control->OnTimer(InstallMoreControl::TIMER_START);
        // The worker must have ended before the queue is drained; drained earlier, the queue might
        // not hold its result yet and the list would stay unfilled.
        control->JoinSetUp();
        mQueue.Drain();
        control->OnTimer(InstallMoreControl::TIMER_REFRESH);
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        // The space result is reported by hand, after the background jobs are idle, so the size
        // label has its text at a known moment.
        control->OnSpaceCalculated(ZEVSTATUS());
        Drain();

        rows = list.GetRowCount();
        hotspots = int(control->GetMapDesc().hotspots.size());
        for (int i = 0; i < rows; ++i)
        {
            CBCGPGridRow* row = list.GetRow(i);
            // Starts true and is only ever lowered, so an empty list would pass it; the row count
            // checked at the end rules that out.
            actionButtons = actionButtons && dynamic_cast<CActionButtonItem*>(row->GetItem(1)) != nullptr;
            // A row's data is its region key, and 5 is the region of the system update.
            if (row->GetData() == 5)
                systemYellow = row->GetItem(0)->GetBackgroundColor() == RGB(255, 255, 225) &&
                               row->GetItem(3)->GetBackgroundColor() == RGB(255, 255, 225);
        }
        CString size;
        dialog.GetDlgItem(CInstallMoreView::IDC_SIZE_TEXT)->GetWindowText(size);
        sizeText = size.c_str();

        // Hovering a region on the map marks its row; leaving the map clears it.
        POINT at{10, 10};
        // The region key travels in wParam, and -1 stands for no region. SendMessage returns only
        // once the page has handled it, so the row's colour can be read straight away.
        dialog.SendMessage(MapMessageHovered(), WPARAM(1), LPARAM(&at));
        CBCGPGridRow* western = list.FindRowByData(1, FALSE);
        highlighted = western->GetItem(0)->GetBackgroundColor();
        dialog.SendMessage(MapMessageHovered(), WPARAM(-1), LPARAM(&at));
        cleared = western->GetItem(0)->GetBackgroundColor();

        // The action button of the current row cycles its region's choice.
        list.SetCurSel(western);
        // Read before the click, because the button changes this same cell's label.
        cycledFrom = western->GetItem(1)->GetLabel().c_str();
        // The message names no row; the page takes the selected one, so the selection has to be
        // set first.
        dialog.SendMessage(PLM_GRIDBUTTON_CLICKED, 4, 0);
        cycledTo = western->GetItem(1)->GetLabel().c_str();
        actionBackground = western->GetItem(1)->GetBackgroundColor();
        // The map colours its regions and zooms on timers from its first paint on; the
        // picture shows where they end.
        ui_test::RenderWindow(dialog);
        // Comes after a first paint because there is no animation to finish until the map has been
        // drawn once.
        dialog.GetMap().FinishAnimations();
        Drain();
        pagePng = ui_test::RenderWindowToPng(dialog, "install_wizard_page");
        {
            // The action cell is flat: its fill reaches its edges, no raised frame round it.
            const QImage shot = ui_test::RenderWindow(list);
            CRect listClient;
            list.GetClientRect(&listClient);
            const qreal scale = qreal(shot.width()) / listClient.Width(); // 2 at 200 %
            const auto at = [&](int x, int y) { return shot.pixelColor(int(x * scale), int(y * scale)); };
            const CRect r = western->GetItem(1)->GetRect();
            // The reference colour is taken a little way inside the cell, then compared with
            // points one pixel in from two opposite corners, where a raised frame would show.
            // Right and bottom are exclusive, hence the 2 taken off there.
            const QColor fill = at(r.left + 6, r.top + 3);
            actionFlat = at(r.left + 1, r.top + 1) == fill && at(r.right - 2, r.bottom - 2) == fill;
        }

        // The information cell opens the region's details: the list slides out to the right, the
        // details come in from there.
        homeLeft = dialog.GetHomeLeft();
        const int detailsStart = Left(dialog, dialog.GetDetailsList());
        control->OnListNotify(CInstallMoreView::IDC_REGION_LIST, western->GetRowId(), 1, 2);
        // The details are filled when the slide begins, before its first step, so the count can be
        // read here.
        detailsRows = dialog.GetDetailsList().GetRowCount();
        dialog.GetViewPart().AnimationStep();
        firstRightStep = Left(dialog, list) - homeLeft;
        firstLeftStep = Left(dialog, dialog.GetDetailsList()) - detailsStart;
        // The first step to the left covers a fifth of the distance in whole pixels: a distance of
        // 503 gives -100.
        expectedLeftStep = -dialog.GetSlideDistance() / 5;
        // Runs the slide to its end without waiting for the timer; AnimationStep returns false
        // once nothing is left to move.
        while (dialog.GetViewPart().AnimationStep())
        {
        }
        detailsEnd = Left(dialog, dialog.GetDetailsList());
        listEnd = Left(dialog, list);
        detailsPlace = RectInParent(&dialog.GetDetailsList(), &dialog);
        hidePlace = RectInParent(dialog.GetDlgItem(CInstallMoreView::IDC_HIDE_DETAILS), &dialog);
        dialog.GetMap().FinishAnimations();
        Drain();
        detailsPng = ui_test::RenderWindowToPng(dialog, "install_wizard_details");
        // Sent as the button's own click message, so the page's command handling is tested along
        // with the slide.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CInstallMoreView::IDC_HIDE_DETAILS, BN_CLICKED), 0);
        const int before = Left(dialog, list);
        dialog.GetViewPart().AnimationStep();
        closeFirstStep = Left(dialog, list) - before;
        // Ends DoModal; the checks follow outside, on values copied while the window was open.
        dialog.GetView()->EndView(0);
    };
    dialog.DoModal();
    EXPECT_FALSE(pagePng.empty());
    EXPECT_FALSE(detailsPng.empty());
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(hotspots, 6);
    EXPECT_TRUE(actionButtons);
    EXPECT_TRUE(systemYellow);
    EXPECT_FALSE(sizeText.empty());
    // A hovered row takes the skin's colour for a selected group, which is read from the loaded
    // skin and not written down here.
    EXPECT_EQ(highlighted, g_SkinResources != nullptr
                               ? g_SkinResources->m_GridColors.m_GroupSelColors.m_clrBackground
                               : 0);
    // COLORREF(-1) means the cell has no background of its own, so the mark is removed and not
    // painted over.
    EXPECT_EQ(cleared, COLORREF(-1));
    EXPECT_NE(cycledFrom, cycledTo);
    // Some actions have no colour. For those the background is compared with itself, so the check
    // says something only when the new label names one.
    EXPECT_EQ(actionBackground, CInstallMoreView::ActionColour(cycledTo) == COLORREF(-1)
                                    ? actionBackground
                                    : CInstallMoreView::ActionColour(cycledTo));
    EXPECT_TRUE(actionFlat);
    EXPECT_GT(detailsRows, 0);
    EXPECT_EQ(firstRightStep, CInstallMoreView::kSlideRightCap); // a move to the right is capped
    EXPECT_EQ(firstLeftStep, expectedLeftStep);                  // a move to the left is not
    EXPECT_EQ(detailsEnd, homeLeft);
    // The region list has moved aside by the full distance while the details stand where it was.
    EXPECT_EQ(listEnd, homeLeft + dialog.GetSlideDistance());
    // Only the direction of the way back is checked: the list moves left again.
    EXPECT_LT(closeFirstStep, 0);
    // The right half's lists, and Hide details under them, end on the page's 16 px margin.
    EXPECT_EQ(regionPlace.right, client.right - 16);
    EXPECT_EQ(detailsPlace.right, client.right - 16);
    EXPECT_EQ(hidePlace.right, client.right - 16);
    EXPECT_EQ(detailsPlace.left, regionPlace.left);
}

TEST(RegionListGrid, OrdersSizesLargerFirstAndSpecialKeysAroundTheNames)
{
    // The order is the sign CompareItems returns: -1 puts a first, 1 puts b first. Sizes are
    // compared by value, so 100 KB comes after 900 MB and a negative size after zero.
    struct SIZE_CASE
    {
        const char16_t* a;
        const char16_t* b;
        int order;
    };
    // 3 GB apart: a plain integer difference would wrap and turn the order round.
    const SIZE_CASE sizes[] = {
        {u"1.5 GB", u"900 MB", -1}, {u"100 KB", u"900 MB", 1}, {u"4.5 GB", u"1 KB", -1},
        {u"-2 MB", u"0 KB", 1},     {u"7 MB", u"7 MB", 0},
    };
    CRegionListGrid grid;
    for (const SIZE_CASE& c : sizes)
    {
        CBCGPGridRow row(4), other(4);
        row.GetItem(2)->SetValue(_variant_t(c.a), FALSE);
        other.GetItem(2)->SetValue(_variant_t(c.b), FALSE);
        EXPECT_EQ(grid.CompareItems(row.GetItem(2), other.GetItem(2)), c.order) << RecordText(c.a);
    }
    struct KEY_CASE
    {
        int32_t a;
        int32_t b;
        int order;
    };
    // Keys -3 and -4 stand before the named regions, in that order, and -1 stands after them.
    const KEY_CASE keys[] = {{-3, 7, -1}, {-4, 7, -1}, {-3, -4, -1}, {-1, 7, 1}, {7, -1, -1}, {-4, -3, 1}};
    for (const KEY_CASE& c : keys)
    {
        CBCGPGridRow row(4), other(4);
        // Widened with its sign before the cast, so a negative key keeps its value in a 64-bit row
        // datum.
        row.SetData(DWORD_PTR(int64_t(c.a)));
        other.SetData(DWORD_PTR(int64_t(c.b)));
        // The names are set against the keys: by name alone Zeta would always come second. Key 7
        // before -1 therefore can only come from the key, as can -3 before 7.
        row.GetItem(0)->SetValue(_variant_t(u"Zeta"), FALSE);
        other.GetItem(0)->SetValue(_variant_t(u"Alpha"), FALSE);
        EXPECT_EQ(grid.CompareItems(row.GetItem(0), other.GetItem(0)), c.order) << c.a << " " << c.b;
    }
}

TEST(ActionButtonItem, ActionTextsPickTheirColoursAndTheCellItsFill)
{
    struct CASE
    {
        const char16_t* action;
        const char* fill; // null: the text names no colour
    };
    // "Keep" has a colour and "Keep it as it is" has none, so the whole text counts and not its
    // beginning.
    const CASE cases[] = {
        {u"Upgrade", "spaceinfo_after"}, {u"Remove", "spaceinfo_reserved"},
        {u"Don't install", nullptr},     {u"Keep", "spaceinfo_current"},
        {u"Update system", "gradient_swupdate"},  {u"Install", nullptr},
        {u"Keep it as it is", nullptr},
    };
    for (const CASE& c : cases)
    {
        // Follows the way a cell gets its look: the translated text gives a colour, and the colour
        // gives the name of the skin's fill.
        const COLORREF colour = CInstallMoreView::ActionColour(T(c.action));
        if (c.fill == nullptr)
        {
            EXPECT_EQ(colour, COLORREF(-1)) << RecordText(c.action);
            // Without a colour there is no fill to compare; that case is checked once, after the
            // loop.
            continue;
        }
        const CActionButtonItem::LOOK look = CActionButtonItem::LookOf(colour);
        ASSERT_NE(look.fill, nullptr) << RecordText(c.action);
        EXPECT_STREQ(look.fill, c.fill) << RecordText(c.action);
    }
    // No background: the list button's colour and no fill.
    const CActionButtonItem::LOOK none = CActionButtonItem::LookOf(COLORREF(-1));
    EXPECT_EQ(none.fill, nullptr);
    EXPECT_EQ(none.text, SkinColor("text_listbutton", RGB(255, 0, 0)));
}

} // namespace

// --- the system update page ---------------------------------------------------------

#include "pages/install/install_sw_update_control.h"
#include "pages/install/install_sw_update_view.h"

namespace
{

class STEPPED_SW_UPDATE final : public InstallSWUpdateControl
{
public:
    using InstallSWUpdateControl::InstallSWUpdateControl;
    std::function<void()> step;
    int runAfter = 2;
    // Counts the requests to leave the program in place of carrying them out, so the test can
    // state at its end that Cancel made none.
    int exits = 0;
    void ProcessEvents() override
    {
        InstallSWUpdateControl::ProcessEvents();
        if (--runAfter == 0)
        {
            if (auto s = std::exchange(step, nullptr))
                s();
        }
    }

protected:
    void ExitProgram() override { ++exits; }
};

TEST_F(InstallMoreViewLook, SystemUpdatePageListsTheGroupSlidesAndTakesEscapeOnlyWithCancel)
{
    BuildContent();
    // With more than one round, Cancel on this page moves on to the next round and does not leave
    // the program; the round mode and the exit count at the end both rest on this.
    mManager.multiRound = true;
    CInstallSWUpdateView dialog;
    auto* control = new STEPPED_SW_UPDATE(dialog.GetView());
    std::string pagePng, detailsPng;
    int rows = -1, detailsRows = -1, firstLeftStep = 0, expectedLeftStep = 0, restLeft = 0;
    bool refusedWhileSliding = false, escapeIgnored = false, installEnabled = false;
    COLORREF groupColour = 0;
    CImageItem* softwarePicture = nullptr;
    auto rectOf = [&](CWnd* wnd)
    {
        CRect r;
        wnd->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        return r;
    };
    // The lists' edges and the buttons' under them, on the page and with the details in.
    CRect groupsRect, cancelRect, moreRect, installRect, detailsRect, hideRect, client;
    control->step = [&]
    {
        // All places are taken before the slide, while the group list is still at home.
        dialog.GetClientRect(&client);
        groupsRect = rectOf(&dialog.GetGroupList());
        cancelRect = rectOf(dialog.GetDlgItem(CInstallSWUpdateView::IDC_CANCEL));
        moreRect = rectOf(dialog.GetDlgItem(CInstallSWUpdateView::IDC_MORE));
        installRect = rectOf(dialog.GetDlgItem(CInstallSWUpdateView::IDC_INSTALL));
        // As in the wizard's test, the jobs have to be idle before the space result is handed in.
        // Whether Install is enabled is read only after that.
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        control->OnSpaceCalculated(ZEVSTATUS());
        Drain();
        CSystemUpdateGrid& groups = dialog.GetGroupList();
        rows = groups.GetRowCount();
        // Without a row the colour stays 0 and the checks at the end report it, where reading the
        // row here would crash.
        if (rows > 0)
            groupColour = groups.GetRow(0)->GetItem(0)->GetBackgroundColor();
        installEnabled = dialog.GetDlgItem(CInstallSWUpdateView::IDC_INSTALL)->IsWindowEnabled() != FALSE;
        pagePng = ui_test::RenderWindowToPng(dialog, "install_system_update_page");

        // The information cell of the group opens its details; a second slide waits for the first.
        const int start = dialog.LeftOf(groups);
        control->OnListNotify(CInstallSWUpdateView::IDC_GROUPS, 0, 5, 2);
        detailsRows = dialog.GetDetailsList().GetRowCount();
        if (detailsRows > 0)
            softwarePicture = dynamic_cast<CImageItem*>(dialog.GetDetailsList().GetRow(0)->GetItem(0));
        // Must be asked before the first step, while the opening slide is still under way; the
        // request is turned down by its return value.
        refusedWhileSliding = !dialog.GetView()->StartSlideClose(0);
        dialog.GetViewPart().AnimationStep();
        // Here the group list leaves to the left, so its first step is the uncapped fifth, unlike
        // the region list of the wizard.
        firstLeftStep = dialog.LeftOf(groups) - start;
        expectedLeftStep = -dialog.GetSlideDistance() / 5;
        while (dialog.GetViewPart().AnimationStep())
        {
        }
        restLeft = dialog.LeftOf(dialog.GetDetailsList());
        detailsRect = rectOf(&dialog.GetDetailsList());
        hideRect = rectOf(dialog.GetDlgItem(CInstallSWUpdateView::IDC_HIDE_DETAILS));
        Drain();
        detailsPng = ui_test::RenderWindowToPng(dialog, "install_system_update_details");

        // Escape while "Cancel" is out of sight does nothing; once it shows, it is "Cancel".
        MSG escape;
        escape.hwnd = dialog.GetSafeHwnd();
        escape.message = WM_KEYDOWN;
        escape.wParam = VK_ESCAPE;
        // Only the button's visibility changes between the two key presses, so the different
        // outcome comes from that alone.
        dialog.GetDlgItem(CInstallSWUpdateView::IDC_CANCEL)->ShowWindow(SW_HIDE);
        // Ignored means two things together: the message counts as handled, so the dialog's usual
        // Escape does not see it, and the page is still open.
        escapeIgnored = dialog.PreTranslateMessage(&escape) != FALSE && dialog.IsWindowVisible();
        dialog.GetDlgItem(CInstallSWUpdateView::IDC_CANCEL)->ShowWindow(SW_SHOW);
        // The same key is now taken as Cancel, and this is what ends DoModal.
        dialog.PreTranslateMessage(&escape);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_FALSE(pagePng.empty());
    EXPECT_FALSE(detailsPng.empty());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(groupColour, SkinColor("mapcolor_swupdate", RGB(102, 102, 255)));
    EXPECT_TRUE(installEnabled);
    EXPECT_EQ(detailsRows, 1);
    EXPECT_TRUE(refusedWhileSliding);
    EXPECT_EQ(firstLeftStep, expectedLeftStep);
    EXPECT_EQ(restLeft, dialog.GetHomeLeft());
    // Device software of a type without a picture shows the software picture; the lists keep the
    // page margin.
    ASSERT_NE(softwarePicture, nullptr);
    // The item's own type is x-system, yet the frame is the one of x-software.
    EXPECT_EQ(softwarePicture->GetFrameIndex(), CMainAppControl::GetIconTypeIdx(u"x-software"));
    EXPECT_EQ(dialog.GetHomeLeft(), 16);
    // The buttons' row ends where the lists end: on the page margin.
    EXPECT_EQ(groupsRect.right, client.right - 16);
    EXPECT_EQ(cancelRect.left, groupsRect.left);
    EXPECT_EQ(installRect.right, groupsRect.right);
    // One pixel of play, because the middles of an odd and an even width cannot meet exactly.
    EXPECT_NEAR(moreRect.CenterPoint().x, client.CenterPoint().x, 1);
    EXPECT_EQ(detailsRect.right, client.right - 16);
    EXPECT_EQ(hideRect.right, detailsRect.right);
    EXPECT_TRUE(escapeIgnored);
    EXPECT_EQ(mModel->GetInstallRoundMode(), 1); // the optional update's Cancel went to the second round
    EXPECT_EQ(control->exits, 0);
}

TEST(SystemUpdateGrid, SystemUpdatesFirstApplicationsNextOtherItemsLast)
{
    struct CASE
    {
        const char16_t* a;
        const char16_t* b;
        int order;
    };
    // Kept in named strings because the table below holds only pointers into them. The page sorts
    // by displayed text, so the special names are translated too.
    const std::u16string system = T(u"Software/OS/System updates"), apps = T(u"Applications"),
                         other = T(u"Other items");
    // Most pairs come in both directions, so a comparison that ignored its second item would fail.
    // The plain names lie at the ends of the alphabet: Alpha must follow the system updates and
    // Zeta must precede the other items, against their letters.
    const CASE cases[] = {
        {system.c_str(), u"Alpha", -1},     {u"Alpha", system.c_str(), 1}, {apps.c_str(), u"Alpha", -1},
        {system.c_str(), apps.c_str(), -1}, {other.c_str(), u"Zeta", 1},   {u"Zeta", other.c_str(), -1},
        {apps.c_str(), other.c_str(), -1},
    };
    CSystemUpdateGrid grid;
    for (const CASE& c : cases)
    {
        // Fresh rows for each case, so no value is left over from the one before.
        CBCGPGridRow row(2), next(2);
        row.GetItem(0)->SetValue(_variant_t(c.a), FALSE);
        next.GetItem(0)->SetValue(_variant_t(c.b), FALSE);
        EXPECT_EQ(grid.CompareItems(row.GetItem(0), next.GetItem(0)), c.order)
            << RecordText(c.a) << " " << RecordText(c.b);
    }
}

} // namespace
