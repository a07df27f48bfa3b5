// The advanced install page's window on a scripted model, drawn from the
// default skin: its grouped list with the controller's group buttons, the
// rows' cells, the order of the groups, the sliding details panel; saved
// under the build's screenshots folder for a look.
#include "pages/install/install_advanced_view.h"

#include "controls/pellora_tooltip.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "../install_model/model_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "log_lines.h"
#include "pages/install/install_advanced_control.h"
#include "pages/install/install_details_control.h"
#include "pages/install/install_details_view.h"
#include "pages/install/size_text.h"
#include "recording_view.h"
#include "shell/main_app_control.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

class STEPPED_ADVANCED final : public InstallAdvancedControl
{
public:
    using InstallAdvancedControl::InstallAdvancedControl;
    // Runs once the view's drain timer has run this often.
    std::function<void()> step;
    int runAfter = 3;
    void ProcessEvents() override
    {
        InstallAdvancedControl::ProcessEvents();
        if (--runAfter == 0)
        {
            if (auto s = std::exchange(step, nullptr))
                s();
        }
    }

protected:
    bool HasConnectedDevice() override { return true; }
};

class AdvancedViewLook : public ModelFixture
{
protected:
    static void SetUpTestSuite()
    {
        StartProgramOnce();
        s_previous = std::filesystem::current_path();
        std::filesystem::current_path(DataDir());
        s_skin = new CSkinResources(u"skin\\zevskin.json");
        g_SkinResources = s_skin;
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    static void TearDownTestSuite()
    {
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
    // Three regions of maps and a system update, one item with an expired version; adjust runs before
    // the model is built.
    void BuildContent(const std::function<void()>& adjust = nullptr)
    {
        struct ENTRY
        {
            const char16_t* id;
            uint32_t region;
            int32_t current;
            const char16_t* category;
            const char16_t* type;
            const char16_t* display;
        };
        const ENTRY entries[] = {
            {u"de", 1, 0, u"Maps", u"x-map", u"Germany"},
            {u"fr", 1, -1, u"Maps", u"x-map", u"France"},
            {u"se", 2, 0, u"Maps", u"x-map", u"Sweden"}, // holds the expired version
            {u"cam", 2, 0, u"Speed cameras", u"x-speedcam", u"Speed cameras Nordic"},
            {u"os", 3, 0, u"System updates", u"x-system", u"Device software"},
        };
        for (const ENTRY& e : entries)
        {
            INSTALL_ITEM* item = Add({.id = e.id,
                                      .region = e.region,
                                      .current = e.current,
                                      .category = e.category,
                                      .type = e.type});
            item->display_name = e.display;
        }
        mManager.records[4]->is_system = true;
        mManager.records[2]->versions = {Version(0, 1, 10, 100, true), Version(1, 1, 20, 300'000'000)};
        for (auto& record : mManager.records)
            record->versions.back().m_size = 250'000'000;
        if (adjust)
            adjust();
        Build();
    }

    static inline CSkinResources* s_skin = nullptr;
    static inline std::filesystem::path s_previous;
};

TEST_F(AdvancedViewLook, GroupedListWithGroupButtonsInTheDefaultSkin)
{
    BuildContent();
    CInstallAdvancedView dialog;
    auto* control = new STEPPED_ADVANCED(dialog.GetView());
    std::string png;
    int groups = 0, buttons = 0, rows = 0;
    std::u16string firstGroup;
    bool expiredHasButton = true, expiredEditable = true;
    int openStep = 0, expectedOpenStep = 1, detailsOpenStep = 0, openedAt = -1, closeStep = 0;
    int listStart = -1, colouredAfterCells = 0, flatAfterCells = 0;
    CRect listRect, cancelRect, applyRect, expandRect, pageRect;
    control->step = [&]
    {
        CInstallAdvancedGrid& grid = dialog.GetInstallGrid();
        auto rectOf = [&](CWnd* wnd)
        {
            CRect rect;
            wnd->GetWindowRect(&rect);
            dialog.ScreenToClient(&rect);
            return rect;
        };
        listRect = rectOf(&grid);
        listStart = listRect.left;
        cancelRect = rectOf(dialog.GetDlgItem(IDCANCEL));
        applyRect = rectOf(dialog.GetDlgItem(IDOK));
        expandRect = rectOf(dialog.GetDlgItem(1052));
        dialog.GetClientRect(&pageRect);
        control->OnCommand(1052, 0); // expand every group
        RunUntil([&] { return grid.GetGroupRowCount() > 0 && grid.GetGroupRow(0)->HasGroupButton(); }, 2000);
        groups = grid.GetGroupRowCount();
        rows = grid.GetRowCount();
        for (int i = 0; i < groups; ++i)
        {
            CBCGPGridRow* group = grid.GetGroupRow(i);
            buttons += group->HasGroupButton() ? 1 : 0;
            if (group->GetName() == CString(CMainAppControl::TranslateText(u"Expired")))
            {
                expiredHasButton = group->HasGroupButton();
            }
        }
        if (groups > 0)
            firstGroup = grid.GetGroupRow(0)->GetName().c_str();
        if (CBCGPGridRow* expired = grid.FindRowByData(3 + EXPIRED_ROW_OFFSET, FALSE))
            expiredEditable = expired->GetItem(4)->IsAllowEdit();
        Drain();
        png = ui_test::RenderWindowToPng(dialog, "install_advanced_page");
        // A coloured After cell is flat: its fill reaches its edges, no raised frame round it.
        const QImage shot = ui_test::RenderWindow(grid);
        for (int i = 0; i < grid.GetRowCount(); ++i)
        {
            CBCGPGridItem* after = grid.GetRow(i)->GetItem(4);
            if (after == nullptr || after->GetBackgroundColor() == COLORREF(-1) || after->GetRect().IsRectEmpty())
                continue;
            const CRect r = after->GetRect();
            const QColor fill = shot.pixelColor(r.left + 8, r.top + 3);
            flatAfterCells += shot.pixelColor(r.left + 1, r.top + 1) == fill &&
                              shot.pixelColor(r.right - 2, r.bottom - 2) == fill;
            ++colouredAfterCells;
        }
        // The details slide in by a seventh of the way per tick, and back by at most 90 pixels.
        auto left = [&](CWnd& wnd)
        {
            CRect rect;
            wnd.GetWindowRect(&rect);
            dialog.ScreenToClient(&rect);
            return rect.left;
        };
        CRect client;
        dialog.GetClientRect(&client);
        const int start = left(grid);
        const int detailsStart = left(dialog.GetDetailsGrid());
        IView* view = dialog.GetView();
        view->StartSlideOpen(0);
        dialog.GetViewPart().AnimationStep();
        openStep = left(grid) - start;
        expectedOpenStep = -(client.Width() + 20) / 7;
        detailsOpenStep = left(dialog.GetDetailsGrid()) - detailsStart;
        while (dialog.GetViewPart().AnimationStep())
        {
        }
        openedAt = left(dialog.GetDetailsGrid());
        view->StartSlideClose(0);
        const int before = left(grid);
        dialog.GetViewPart().AnimationStep();
        closeStep = left(grid) - before;
        dialog.GetView()->EndView(0);
    };
    dialog.DoModal();
    EXPECT_FALSE(png.empty());
    EXPECT_EQ(rows, 6);    // five items and one expired version
    EXPECT_EQ(groups, 4);  // three regions and the expired versions
    EXPECT_EQ(buttons, 3); // every group but the expired one
    EXPECT_FALSE(expiredHasButton);
    EXPECT_FALSE(expiredEditable);
    EXPECT_FALSE(firstGroup.empty());
    EXPECT_EQ(openStep, expectedOpenStep);
    EXPECT_EQ(detailsOpenStep, expectedOpenStep);
    EXPECT_EQ(openedAt, listStart); // the details end where the list was
    // The list on the page margin, Cancel and Apply at its edges.
    EXPECT_EQ(listRect.left, 16);
    EXPECT_EQ(listRect.right, pageRect.right - 16);
    EXPECT_EQ(cancelRect.left, listRect.left);
    EXPECT_EQ(applyRect.right, listRect.right);
    EXPECT_EQ(expandRect.left, listRect.left);
    EXPECT_EQ(closeStep, 90);
    EXPECT_GT(colouredAfterCells, 0);
    EXPECT_EQ(flatAfterCells, colouredAfterCells);
}

// A list long enough for the scroll bar while its groups are open: closing them takes the bar away, and
// the columns take its width back before the list is drawn again (and give it up when they open).
TEST_F(AdvancedViewLook, ColumnsFillTheListWhenItsScrollBarGoesOrComes)
{
    BuildContent(
        [&]
        {
            for (int i = 0; i < 14; ++i)
            {
                const std::u16string name = u"Map " + std::u16string(1, char16_t(u'A' + i));
                Add({.id = name, .region = 1, .current = 0, .category = u"Maps", .type = u"x-map"})
                    ->display_name = name;
            }
        });
    CInstallAdvancedView dialog;
    auto* control = new STEPPED_ADVANCED(dialog.GetView());
    struct STATE
    {
        bool scrollBar = false;
        std::vector<int> drawn, shared;
    } open, closed;
    control->step = [&]
    {
        CInstallAdvancedGrid& grid = dialog.GetInstallGrid();
        auto take = [&](STATE& state)
        {
            Drain();
            ui_test::RenderWindow(dialog);
            state.scrollBar = grid.IsVertScrollBarVisible() != FALSE;
            for (int c = 0; c < grid.GetColumnCount(); ++c)
                state.drawn.push_back(grid.GetColumnWidth(c));
            grid.AdjustColumnWidths();
            for (int c = 0; c < grid.GetColumnCount(); ++c)
                state.shared.push_back(grid.GetColumnWidth(c));
        };
        control->OnCommand(1052, 0); // every group open
        RunUntil([&] { return grid.GetGroupRowCount() > 0; }, 2000);
        take(open);
        control->OnCommand(1052, 0); // every group closed
        take(closed);
        ui_test::RenderWindowToPng(dialog, "install_advanced_closed");
        dialog.GetView()->EndView(0);
    };
    dialog.DoModal();
    EXPECT_TRUE(open.scrollBar);
    EXPECT_FALSE(closed.scrollBar);
    EXPECT_FALSE(open.drawn.empty());
    EXPECT_EQ(open.drawn, open.shared);
    EXPECT_EQ(closed.drawn, closed.shared);
}

namespace
{
class AdvancedLogLines : public LOG_LINES
{
public:
    AdvancedLogLines() : LOG_LINES("install_advanced_view") {}
};
} // namespace

// The rows' versions, sizes and the space texts are data shown as they are: filling the page looks up
// only the page's own texts, so no "missing key" line names any of them.
TEST_F(AdvancedViewLook, FillingThePageLooksUpNoVersionOrSizeAsAKey)
{
    static bool added = false;
    if (!std::exchange(added, true))
        DEBUG_LOGGER::GetInstance()->AddSink(new AdvancedLogLines);
    BuildContent(
        [&]
        {
            // Labels no pack holds, so a lookup of them would be logged; the categories the catalogue's.
            const char16_t* kinds[] = {u"map", u"map", u"map", u"speedcam", u"software"};
            for (size_t i = 0; i < mManager.records.size(); ++i)
            {
                mManager.records[i]->category = kinds[i % std::size(kinds)];
                for (VERSION_DEF& version : mManager.records[i]->versions)
                    version.m_label = u"2026." + std::u16string(1, char16_t(u'1' + version.m_index)) + u" build";
            }
        });
    const int before = AdvancedLogLines::Count("Missing localization key");
    std::vector<std::string> missing;
    CInstallAdvancedView dialog;
    auto* control = new STEPPED_ADVANCED(dialog.GetView());
    control->step = [&]
    {
        control->OnCommand(1052, 0); // every group open: each row's cells shown
        CInstallAdvancedGrid& grid = dialog.GetInstallGrid();
        RunUntil([&] { return grid.GetGroupRowCount() > 0; }, 2000);
        RunUntil([] { return false; }, 300);
        dialog.GetView()->EndView(0);
    };
    dialog.DoModal();
    {
        std::lock_guard<std::mutex> lock(LOG_LINES::Lock());
        for (const std::string& line : LOG_LINES::Lines())
            if (line.find("Missing localization key") != std::string::npos)
                missing.push_back(line);
    }
    EXPECT_GE(int(missing.size()), before);
    for (size_t i = size_t(before); i < missing.size(); ++i)
        ADD_FAILURE() << missing[i];
}

// The hint at the group buttons: made hidden with the page, its pointer at
// (20, 166); shown half a second after the page starts when the user wants
// tooltips (else only the switch picture at the top right is); a click on it
// hides it and shows the switch, a click on its bottom line also turns
// tooltips off for good.
TEST_F(AdvancedViewLook, TheHintBubbleShowsAtTheGroupButtonsAndGoesOnAClick)
{
    BuildContent();
    const bool wanted = CMainAppControl::GetShowTooltips();
    for (const bool tooltipsOn : {true, false})
    {
        SCOPED_TRACE(tooltipsOn ? "tooltips on" : "tooltips off");
        CMainAppControl::SetShowTooltips(tooltipsOn);
        CInstallAdvancedView dialog;
        auto* control = new STEPPED_ADVANCED(dialog.GetView());
        control->runAfter = 1;
        bool hiddenAtFirst = false, shown = false, switchShown = true, goneOnClick = false, switchBack = false;
        bool turnedOff = false, stillOn = false;
        POINT pointer{};
        std::string png;
        control->step = [&]
        {
            const auto& bubbles = dialog.GetViewPart().GetTooltips();
            if (bubbles.size() != 1)
            {
                dialog.GetView()->EndView(0);
                return;
            }
            CPelloraTooltip& bubble = *bubbles.front();
            hiddenAtFirst = !bubble.IsWindowVisible();
            // The page's own timer shows it 500 ms after the start.
            shown = RunUntil([&] { return bubble.IsWindowVisible(); }, 1500);
            switchShown = dialog.GetViewPart().GetTooltipSwitch().IsWindowVisible();
            CRect rect;
            bubble.GetWindowRect(&rect);
            dialog.ScreenToClient(&rect);
            // Corner 1: the pointer at the bubble's bottom left, at the skin's pointer offsets.
            pointer = {rect.left + SkinPosition("tooltip_pointer_x", 16),
                       rect.top + rect.Height() - SkinPosition("tooltip_pointer_y", 18)};
            png = ui_test::RenderWindowToPng(dialog, tooltipsOn ? "install_advanced_hint" : "install_advanced_no_hint");
            if (shown)
            {
                // A click on the text hides it; the switch brings it back.
                const CRect check = bubble.GetCheckRect();
                bubble.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, std::max(0, int(check.top) - 20)));
                goneOnClick = !bubble.IsWindowVisible();
                switchBack = dialog.GetViewPart().GetTooltipSwitch().IsWindowVisible();
                stillOn = CMainAppControl::GetShowTooltips();
                dialog.GetViewPart().ShowTooltips(-1, true);
                // A click on the bottom line hides it and turns tooltips off.
                bubble.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, int(check.top) + 2));
                turnedOff = !bubble.IsWindowVisible() && !CMainAppControl::GetShowTooltips();
            }
            dialog.GetView()->EndView(0);
        };
        dialog.DoModal();
        ASSERT_EQ(dialog.GetViewPart().GetTooltips().size(), 1u) << "one hint on the page";
        EXPECT_TRUE(hiddenAtFirst);
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(shown, tooltipsOn);
        EXPECT_EQ(switchShown, !tooltipsOn) << "the switch stands in for hidden bubbles";
        EXPECT_EQ(pointer.x, 20);
        EXPECT_EQ(pointer.y, 166);
        if (tooltipsOn)
        {
            EXPECT_TRUE(goneOnClick);
            EXPECT_TRUE(switchBack);
            EXPECT_TRUE(stillOn) << "a click on the text keeps the setting";
            EXPECT_TRUE(turnedOff);
        }
    }
    CMainAppControl::SetShowTooltips(wanted);
}

TEST(AdvancedGrid, SizeColumnsCompareByValueAndLargerFirst)
{
    struct CASE
    {
        const char16_t* a;
        const char16_t* b;
        int order;
    };
    const CASE cases[] = {
        {u"1.2 MB", u"900 KB", -1}, {u"1023 KB", u"1.0 MB", -1}, {u"", u"1 KB", 1},
        {u"-5.0 MB", u"0 KB", 1},   {u"3.0 GB", u"12 KB", -1},   {u"7 MB", u"7 MB", 0},
    };
    CInstallAdvancedGrid grid;
    for (const CASE& c : cases)
    {
        CBCGPGridRow row(8);
        row.GetItem(5)->SetValue(_variant_t(c.a), FALSE);
        CBCGPGridRow other(8);
        other.GetItem(5)->SetValue(_variant_t(c.b), FALSE);
        EXPECT_EQ(grid.CompareItems(row.GetItem(5), other.GetItem(5)), c.order) << RecordText(c.a);
    }
    EXPECT_DOUBLE_EQ(SizeTextValue(u"-5.0 MB"), -5e6);
}

} // namespace

namespace
{

class STEPPED_DETAILS final : public InstallDetailsControl
{
public:
    using InstallDetailsControl::InstallDetailsControl;
    std::function<void()> step;
    void ProcessEvents() override
    {
        InstallDetailsControl::ProcessEvents();
        if (auto s = std::exchange(step, nullptr))
            s();
    }

protected:
    void ReadObjectTexts(uint32_t, std::u16string& title, std::u16string& description) override
    {
        title = u"Western Europe 2026.Q2";
        description = u"All roads of Western Europe.\nWith speed limits,\nlanes and junction views.";
    }
};

TEST_F(AdvancedViewLook, PackageDetailsShowTheTitleAndTwoParagraphs)
{
    CAdvancedDetailsView dialog(1, nullptr);
    auto* control = new STEPPED_DETAILS(dialog.GetView());
    control->SetContentHandle(12);
    CString title, description;
    std::string png;
    control->step = [&]
    {
        dialog.GetDlgItem(1151)->GetWindowText(title);
        dialog.GetDlgItem(1217)->GetWindowText(description);
        png = ui_test::RenderWindowToPng(dialog, "install_package_details");
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1051, BN_CLICKED), 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::u16string(title.c_str()), u"Western Europe 2026.Q2");
    EXPECT_EQ(std::u16string(description.c_str()),
              u"All roads of Western Europe.\nWith speed limits, lanes and junction views.");
    EXPECT_FALSE(png.empty());
}

} // namespace
