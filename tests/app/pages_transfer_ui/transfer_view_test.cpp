// The transfer page on windows, its controller on a scripted port: a device
// and a PC store with content of a few countries, both lists grouped by
// country with "Others" last; a group row standing for its rows; the lists'
// places with and without the selectors; saved as a PNG.
#include <set>

#include <QCoreApplication>

#include "../pages_windows/program_fixture.h"
#include "baselib/debugtools/debug_logger.h"
#include "pages/framework/page_factory.h"
#include "pages/transfer/transfer_control.h"
#include "pages/transfer/transfer_view.h"
#include "shell/main_app_control.h"
#include "shell/transfer_hooks.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
// The missing-key lines of the translation: a text looked up that no pack has.
class MissingKeys : public DEBUG_LOG_SINK
{
public:
    // Keeps just the lines about keys that have no translation and drops the rest of the log.
    void Write(const LOG_RECORD& record) override
    {
        const std::string text = record.text;
        if (text.find("Missing localization key") != std::string::npos)
            Lines().push_back(text);
    }
    const char* GetName() const override { return "missing_keys"; }
    // A static list can be read without a pointer to the sink, which is handed over to the logger.
    // It is never cleared, so lines add up while the process runs.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// A short row from which Make builds the full object with its numbered properties. The last field
// has a default, so rows for visible objects can leave it out.
struct OBJECT
{
    uint32_t handle;
    const char16_t* name;
    const char16_t* type;
    int64_t size;
    const char16_t* country; // the grouper's answer
    bool hidden = false;
};

_ZEVROBJECT Make(const OBJECT& o)
{
    _ZEVROBJECT object;
    object.handle = o.handle;
    // Appends a property and returns its value for filling in. The reference is used at once,
    // because the next append may move the elements.
    auto add = [&](int32_t id) -> RkVariant&
    {
        object.properties.emplace_back();
        object.properties.back().id = _ZEVPROPID(id);
        return object.properties.back().value;
    };
    const std::u16string type = o.type;
    add(256).SetInt64(0x810006);
    // The same number is read back by GetContentDisplayName, so this is the text shown for the
    // object.
    add(260).SetString(o.name);
    add(1538).SetString(type);
    // Cuts out the part between the two-character prefix and the slash: for x-map/map the slash is
    // at 5, so three characters from position 2 give map.
    add(1555).SetString(type.substr(2, type.find(u'/') - 2));
    add(1542).SetInt64(o.size);
    // Set on hidden objects alone; the page is expected to leave these out of its lists and
    // counts.
    if (o.hidden)
        add(259).SetString(u"hidden system");
    return object;
}

// Answers the page from two fixed lists, so the tests need neither a device nor a store. Settings
// are not kept, the filter lets everything through, and a test can change the transfer permission
// while the page is open.
class SCRIPTED_PAGE_PORT final : public TRANSFER_PAGE_PORT
{
public:
    // The countries cover the cases of naming a group: a plain code, a longer text ending in a
    // code, a code without a translation and no country at all. The expected groups show that
    // "Central Europe, DE" ends up as Germany.
    std::vector<OBJECT> device = {
        {1, u"Western Europe", u"x-map/map", 196608, u"EU"},
        {2, u"Germany", u"x-map/map", 91234, u"Central Europe, DE"},
        {3, u"Points of interest France", u"x-poi/poi", 65536, u"FR"},
        {4, u"English (UK) Female - Emma", u"x-guidance-voice/guidance-voice", 32768, u"GB"},
        {5, u"Day and night", u"x-skin/skin", 16384, u""},
        {6, u"Navigation software", u"x-software/navigation", 131072, u"", true},
    };
    std::vector<OBJECT> store = {
        {11, u"Austria", u"x-map/map", 45056, u"AT"},
        {12, u"Safety cameras France", u"x-speedcam/speedcam", 8192, u"FR"},
        {13, u"Other voice", u"x-guidance-voice/guidance-voice", 20480, u"XX"},
    };
    bool transferAllowed = true;

    std::u16string TranslateText(const std::u16string& key) override
    {
        static const std::map<std::u16string, std::u16string> texts = {{u"EU", u"Europe"},
                                                                       {u"DE", u"Germany"},
                                                                       {u"FR", u"France"},
                                                                       {u"AT", u"Austria"},
                                                                       {u"Free space", u"Free space"},
                                                                       {u"Total space", u"Total space"}};
        auto it = texts.find(key);
        // An unknown key comes back unchanged. GB and XX have no text here, and the tests expect
        // the page to put such countries under Others.
        return it != texts.end() ? it->second : key;
    }
    std::u16string FormatSize(int64_t bytes) override
    {
        std::u16string out;
        // Uses the application's own formatting, so the space texts carry real units, which a test
        // later searches for among the keys looked up.
        return CMainAppControl::FormatSize(out, bytes, 0);
    }
    bool GetDeviceConnected() override { return true; }
    std::list<_ZEVROBJECT> GetPackages(int location) override
    {
        std::list<_ZEVROBJECT> out;
        // A location other than the device or the PC gets the empty list.
        const auto& from = location == TRANSFER_DEVICE ? device : location == TRANSFER_PC ? store : none;
        for (const OBJECT& o : from)
            out.push_back(Make(o));
        return out;
    }
    void ListDeviceContentFlat() override {}
    std::u16string GetContentDisplayName(const _ZEVROBJECT& object) override
    {
        return object.GetPropertyString(260, u"");
    }
    // Types starting with x-map share icon 0; the others get -1.
    int GetIconTypeIdx(const std::u16string& type) override { return type.rfind(u"x-map", 0) == 0 ? 0 : -1; }
    int ShowPopupFilter(std::u16string&) override { return 0; }
    // The grouping is always by country and writing it does nothing, so one test cannot change the
    // start of another.
    std::u16string ReadGroupingName() override { return u"By Country"; }
    void WriteGroupingName(const std::u16string&) override {}
    std::u16string ResolveGrouping(const std::u16string& name) override { return name; }
    std::u16string GetGroupName(const std::u16string&, uint32_t handle) override
    {
        // Searches both lists by handle, so handles must differ between them; otherwise the
        // device's object would answer for the store's. An empty country and an unknown handle
        // both give Others.
        for (const auto* list : {&device, &store})
            for (const OBJECT& o : *list)
                if (o.handle == handle)
                    return *o.country != 0 ? o.country : u"Others";
        return u"Others";
    }
    void ReloadFilter() override {}
    bool MatchesFilter(uint32_t) override { return true; }
    bool IsDeviceConnected() override { return true; }
    bool IsDeviceScanCompleted() override { return true; }
    bool GetConnectedDevice(DEVICE_INFO& info) override
    {
        info.displayName = u"Demo Navigator 5";
        // Read anew on each call, so a changed permission takes effect the next time the page asks
        // for the device.
        info.transferAllowed = transferAllowed;
        return true;
    }
    ZEVSTATUS GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes) override
    {
        // A shift by 30 counts in GiB: 12 free of 64. The ull suffix is needed, as these values do
        // not fit in 32 bits.
        freeBytes = 12ull << 30;
        totalBytes = 64ull << 30;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    ZEVSTATUS GetFreeSpaceByDrive(std::map<std::u16string, uint64_t>& sizes) override
    {
        // Uses the same drive name as the total below, so that the two figures belong together: 3
        // GiB free of 8.
        sizes = {{u"internal", 3ull << 30}};
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    ZEVSTATUS GetTotalSpaceByDrive(std::map<std::u16string, uint64_t>& sizes) override
    {
        sizes = {{u"internal", 8ull << 30}};
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsRemovableItem(const std::u16string&) override { return true; }

private:
    std::vector<OBJECT> none;
};

// Opens the page as a child of the main window and works it by direct calls. The port is a member,
// so it outlives the page, which TearDown has ended by then.
class TransferPage : public SkinnedSuite
{
protected:
    void TearDown() override
    {
        // A test that never called Open has no view to close.
        if (mView != nullptr)
        {
            // The worker has to finish before the window goes, since destroying the window also
            // ends the view and what it holds. For the same reason the view is not deleted here.
            mPage->WaitForWorker();
            mView->DestroyWindow();
        }
    }
    void Open()
    {
        mView = new CPageTransferView; // a view ends with its window
        mPage = new CTransferControl(mView->GetView(), &mPort);
        // The window must exist before the initial update is sent. That message normally comes
        // from a frame; here the test sends it itself.
        ASSERT_TRUE(
            mView->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 790, 600), &Main(), 0xE905));
        mView->SendMessage(WM_INITIALUPDATE);
        // Calls the timer's handler directly instead of waiting for the timer, which starts the
        // filling at a known moment.
        mPage->OnTimer(CTransferControl::kFillTimer);
        Settle();
    }
    void Settle()
    {
        // What the worker has read reaches the lists through the page's event processing, and that
        // can lead to further work or window events. Several rounds let such chains run out.
        for (int i = 0; i < 5; ++i)
        {
            mPage->WaitForWorker();
            mPage->ProcessEvents();
            QCoreApplication::processEvents();
        }
    }
    // Gives the captions of one side's groups in the order of the grid; side 0 is the left list
    // and 1 the right.
    std::vector<std::u16string> Groups(int side)
    {
        std::vector<std::u16string> out;
        CTransferGrid& grid = mView->GetList(side);
        for (int i = 0; i < grid.GetGroupRowCount(); ++i)
            out.push_back(grid.GetGroupRow(i)->GetName().c_str());
        return out;
    }
    // Works in the view's client coordinates, so places taken before and after a layout change can
    // be compared.
    CRect Place(CWnd& wnd)
    {
        CRect r;
        wnd.GetWindowRect(&r);
        mView->ScreenToClient(&r);
        return r;
    }

    SCRIPTED_PAGE_PORT mPort;
    CPageTransferView* mView = nullptr;
    CTransferControl* mPage = nullptr;
};

} // namespace

TEST_F(TransferPage, IsTheFactorysTransferViewAndTheLaunchersProgressPopup)
{
    // No page is opened in this test; what is checked is what the registration leaves behind.
    RegisterTransferPage();
    EXPECT_EQ(GetPageViewClass(PAGE_VIEW_TRANSFER), RUNTIME_CLASS(CPageTransferView));
    EXPECT_TRUE(bool(GetTransferProgressPopup()));
    // The hook is shared by the process, so it is cleared again for the tests that follow.
    SetTransferProgressPopup(nullptr);
}

TEST_F(TransferPage, BothListsAreGroupedByCountryWithOthersLast)
{
    // Added before the page opens, so that lookups made while the lists are filled are recorded as
    // well.
    DEBUG_LOGGER::GetInstance()->AddSink(new MissingKeys);
    Open();
    // The device on the left, the PC on the right, before anything was chosen.
    EXPECT_EQ(mView->GetSelector(0), 2);
    EXPECT_EQ(mView->GetSelector(1), 0);
    EXPECT_EQ(Groups(0), (std::vector<std::u16string>{u"Europe", u"France", u"Germany", u"Others"}));
    EXPECT_EQ(Groups(1), (std::vector<std::u16string>{u"Austria", u"France", u"Others"}));
    // The hidden system software is neither shown nor counted.
    EXPECT_EQ(mView->GetView()->GetListItemCount(CPageTransferView::IDC_LIST_LEFT), 5);
    // Filled lists start collapsed; the expand buttons open them.
    EXPECT_FALSE(mView->GetList(0).GetGroupRow(0)->IsExpanded());
    // SendMessage returns after the command was handled, so the groups can be checked right away.
    mView->SendMessage(WM_COMMAND, CPageTransferView::IDC_EXPAND_LEFT, 0);
    mView->SendMessage(WM_COMMAND, CPageTransferView::IDC_EXPAND_RIGHT, 0);
    EXPECT_TRUE(mView->GetList(0).GetGroupRow(0)->IsExpanded());
    CString caption;
    mView->GetButton(CPageTransferView::IDC_EXPAND_LEFT).GetWindowText(caption);
    // The button's caption follows the state: with the groups open it offers to close them.
    EXPECT_EQ(std::u16string(caption.c_str()), u"-");
    std::u16string space;
    mView->GetView()->GetItemText(CPageTransferView::IDC_SPACE_RIGHT, &space);
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the text and leaves the figures open.
    EXPECT_EQ(space.rfind(u"Free space / Total space:\n", 0), 0u) << std::string(space.begin(), space.end());
    QCoreApplication::processEvents();
    // Rendering draws the texts and so causes any lookup made while drawing; the recorded lines
    // are therefore read after it.
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "transfer_page").empty());
    // The free-space texts come composed of translated labels and figures: they are drawn as
    // they are, never looked up as keys (each figure would stay in the translation cache).
    for (const std::string& line : MissingKeys::Lines())
        EXPECT_EQ(line.find(" GB"), std::string::npos) << line;
}

TEST_F(TransferPage, AGroupRowStandsForItsRowsAndSizesSortByBytes)
{
    Open();
    CTransferGrid& left = mView->GetList(0);
    left.ExpandAll(TRUE);
    CBCGPGridRow* europe = left.GetGroupRow(0);
    ASSERT_NE(europe, nullptr);
    // Selects the group's row, not the row inside it. The selection still has to name the one
    // object in the Europe group, handle 1.
    left.SetCurSel(europe);
    std::vector<uint32_t> keys;
    mView->GetView()->GetListSelection(CPageTransferView::IDC_LIST_LEFT, &keys);
    ASSERT_EQ(keys.size(), 1u);
    // The list gives the page's own keys, which ItemOf turns back into objects.
    EXPECT_EQ(mPage->ItemOf(keys[0])->handle, 1u);
    // With a row chosen the move to the PC is offered, the move to a disc never.
    EXPECT_TRUE(mView->GetButton(CPageTransferView::IDC_TO_RIGHT).IsWindowEnabled());
    EXPECT_FALSE(mView->GetButton(CPageTransferView::IDC_TO_LEFT).IsWindowEnabled());

    // Sizes order by their bytes: the Europe map is larger than the Germany map.
    CBCGPGridRow* germany = left.GetGroupRow(2);
    ASSERT_NE(germany, nullptr);
    ASSERT_EQ(germany->GetSubItemsCount(), 1);
    // Item 2 is the size. As text, 196608 would come before 91234 because 1 sorts before 9;
    // compared by bytes it is the larger, hence 1.
    EXPECT_EQ(left.CompareItems(europe->GetSubItem(0)->GetItem(2), germany->GetSubItem(0)->GetItem(2)), 1);
}

TEST_F(TransferPage, WithoutTransferTheListsMoveUpUnderABand)
{
    Open();
    // Taken while transfer is still allowed, to have a place to compare with after the selectors
    // are gone.
    const int openTop = Place(mView->GetList(0)).top;
    mPort.transferAllowed = false;
    // Changing the port alone is not noticed; this call makes the page ask for the device again
    // and lay itself out.
    mPage->OnDeviceConnected(0);
    QCoreApplication::processEvents();
    const int closedTop = Place(mView->GetList(0)).top;
    EXPECT_LT(closedTop, openTop);
    EXPECT_FALSE(mView->GetButton(CPageTransferView::IDC_LEFT_PC).IsWindowVisible());
    // The connect's listing refills both lists.
    mPage->OnEvent900193();
    Settle();
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "transfer_page_no_selectors").empty());
}

TEST_F(TransferPage, ARefillKeepsTheChosenRowsAndTheOpenGroups)
{
    Open();
    CTransferGrid& left = mView->GetList(0);
    // Looks a group up by its caption each time, so no row pointer is carried over a refill that
    // may replace the rows.
    const auto group = [&](const std::u16string& caption) -> CBCGPGridRow*
    {
        for (int i = 0; i < left.GetGroupRowCount(); ++i)
        {
            if (std::u16string(left.GetGroupRow(i)->GetName().c_str()) == caption)
                return left.GetGroupRow(i);
        }
        return nullptr;
    };
    // Compares the chosen objects by handle, which stays the same when the lists are filled again,
    // whatever keys the list then uses.
    const auto chosen = [&]
    {
        std::vector<uint32_t> keys;
        mView->GetView()->GetListSelection(CPageTransferView::IDC_LIST_LEFT, &keys);
        std::set<uint32_t> handles;
        for (uint32_t key : keys)
            handles.insert(mPage->ItemOf(key)->handle);
        return handles;
    };
    // An open group's row and a closed group's row chosen.
    ASSERT_NE(group(u"Europe"), nullptr);
    ASSERT_NE(group(u"Germany"), nullptr);
    // One group is opened and the other left closed, as each has to come back in its own state.
    group(u"Europe")->Expand(TRUE);
    left.SelectRow(group(u"Europe"));
    left.SelectRow(group(u"Germany"));
    const std::set<uint32_t> before = chosen();
    // Makes sure that the second selection added to the first; comparing two empty sets later
    // would prove nothing.
    ASSERT_EQ(before.size(), 2u);
    mPage->OnEvent900193(); // a late listing fills both lists again
    Settle();
    EXPECT_EQ(chosen(), before);
    ASSERT_NE(group(u"Europe"), nullptr);
    EXPECT_TRUE(group(u"Europe")->IsExpanded());
    // The closed group stays closed and is chosen as its row, as the user chose it.
    EXPECT_FALSE(group(u"Germany")->IsExpanded());
    EXPECT_TRUE(left.IsRowSelected(group(u"Germany")));
    // The buttons must follow the restored selection too, without another click by the user.
    EXPECT_TRUE(mView->GetButton(CPageTransferView::IDC_TO_RIGHT).IsWindowEnabled());
    EXPECT_TRUE(mView->GetButton(CPageTransferView::IDC_DELETE_LEFT).IsWindowEnabled());
}

TEST_F(TransferPage, NeitherArrowIsADefaultButton)
{
    // The buttons exist only once the view's window has been created.
    Open();
    // Two directions, no primary one: neither is drawn as the page's default action.
    EXPECT_FALSE(mView->GetButton(CPageTransferView::IDC_TO_LEFT).IsDefaultButton());
    EXPECT_FALSE(mView->GetButton(CPageTransferView::IDC_TO_RIGHT).IsDefaultButton());
}
