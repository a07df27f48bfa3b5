// Content kept on the PC goes back to the device: on the transfer page the
// user puts the PC store on the left and the device on the right, groups the
// lists by type in the filter popup, chooses the map's group once (the choice
// outlives the lists being filled again after it, and a stray Enter on the
// question to delete it deletes nothing) and moves it,
// follows the progress popup to its end, and finds the map's files on the
// device, whole, the other object still on the PC, and both lists and
// free-space texts read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "backend/zevr_events.h"
#include "baselib/events/zev_events.h"
#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "pages/framework/progress_dialog.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/transfer/transfer_filter_popup.h"
#include "pages/transfer/transfer_view.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"

namespace fs = std::filesystem;

namespace
{

// What the PC holds at the start: two objects of one country, as a move from
// the device to the PC leaves them (files below the store, objects under content/).
const char* const kOnThePc[] = {"map_western_europe", "poi_western_europe"};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files an object file lists on its "files = a, b" line, and the object file itself.
std::vector<std::string> FilesOf(const fs::path& root, const std::string& id)
{
    const std::string object = "content/" + id + ".object";
    std::vector<std::string> files{object};
    std::ifstream in(root / object);
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("files = ", 0) != 0)
            continue;
        std::string rest = line.substr(8);
        for (size_t start = 0; start < rest.size();)
        {
            size_t end = rest.find(',', start);
            if (end == std::string::npos)
                end = rest.size();
            std::string name = rest.substr(start, end - start);
            name.erase(0, name.find_first_not_of(' '));
            files.push_back(name);
            start = end + 1;
        }
    }
    return files;
}

// Moves the object's files from the device copy into the PC store.
void MoveToStore(const fs::path& device, const fs::path& store, const std::string& id)
{
    for (const std::string& file : FilesOf(device, id))
    {
        fs::create_directories((store / file).parent_path());
        fs::copy_file(device / file, store / file);
        fs::remove(device / file);
    }
}

CPageTransferView* ShownPage()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    return views != nullptr ? dynamic_cast<CPageTransferView*>(views->GetCurrentView()) : nullptr;
}

// The display names under a list's rows (group rows left out), expanded or not.
std::set<std::u16string> Names(CTransferGrid& list)
{
    std::set<std::u16string> names;
    for (int i = 0; i < list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = list.GetRow(i);
        if (CBCGPGridItem* cell = row != nullptr ? row->GetItem(1) : nullptr)
            names.insert(cell->GetLabel().c_str());
    }
    return names;
}

// The group row holding the row of the name; null when none.
CBCGPGridRow* GroupOf(CTransferGrid& list, const std::u16string& name)
{
    for (int i = 0; i < list.GetGroupRowCount(); ++i)
    {
        CBCGPGridRow* group = list.GetGroupRow(i);
        for (int k = 0; k < group->GetSubItemsCount(); ++k)
        {
            CBCGPGridItem* cell = group->GetSubItem(k)->GetItem(1);
            if (cell != nullptr && std::u16string(cell->GetLabel().c_str()) == name)
                return group;
        }
    }
    return nullptr;
}

std::u16string SpaceText(int side)
{
    return e2e::Journey::TextOf(&ShownPage()->GetSpaceText(side));
}

// Whether the side's free-space text is the PC's, or else the device's.
bool ShowsSpaceOf(int side, bool pc)
{
    const std::u16string text = SpaceText(side);
    return text.rfind(pc ? u"Free space / Total space:\n" : u"Demo Navigator 5\n", 0) == 0;
}

// Their names as the lists show them (subregion, country, version, copyright).
const std::u16string kMapName = u"Western Europe Europe 2026.Q1 (Demo Maps)";
const std::u16string kPoiName = u"Europe 2026.Q1";
const std::set<std::u16string> kPcNames = {kMapName, kPoiName};
const std::u16string kVoiceName = u"English (UK) Female - Emma";
// Put on a row to see it replaced by a fill.
const char16_t kRefillMark[] = u"(not filled again)";

} // namespace

TEST(Journey, ContentOnThePcIsMovedToTheDevice)
{
    e2e::Journey journey("transfer");
    const fs::path store = journey.DataHome() / "quorvex/workingdir/store";
    for (const char* id : kOnThePc)
        MoveToStore(journey.DeviceDir(), store, id);

    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The service asks for the vehicle number; the expired trial's clean-up is offered.
            j.AnswerDeviceQuestions();
            j.Click(CSideBar::IDC_TRANSFER);
            j.WaitForView(VIEW_TRANSFER);
            // The device on the left, the PC on the right, as the page starts.
            j.WaitUntil("the PC's objects listed on the right",
                        [] { return ShownPage() != nullptr && Names(ShownPage()->GetList(1)) == kPcNames; });
            j.ScreenshotMainWindow("device_and_pc");

            // The PC as the source on the left, the device as the target on the right;
            // each free-space text follows its list.
            j.Click(CPageTransferView::IDC_LEFT_PC);
            j.WaitUntil("the PC's objects listed on the left",
                        [] { return Names(ShownPage()->GetList(0)) == kPcNames; });
            j.Click(CPageTransferView::IDC_RIGHT_DEVICE);
            j.WaitUntil("the device's objects listed on the right",
                        []
                        {
                            const std::set<std::u16string> names = Names(ShownPage()->GetList(1));
                            return names.count(kVoiceName) != 0 && names.count(kMapName) == 0;
                        });
            j.OnUi(
                []
                {
                    EXPECT_TRUE(ShowsSpaceOf(0, true))
                        << QString::fromStdU16String(SpaceText(0)).toStdString();
                    EXPECT_TRUE(ShowsSpaceOf(1, false))
                        << QString::fromStdU16String(SpaceText(1)).toStdString();
                });

            // Grouped by type, the map and the points of interest are groups of their own.
            j.Click(CPageTransferView::IDC_FILTER);
            j.WaitForPopup(CPopupFilter::IDD);
            j.Click(CPopupFilter::IDC_BY_TYPE);
            // The click returns before the radios are redrawn: the picture shows the new choice.
            j.WaitUntil("By Type the one grouping chosen",
                        []
                        {
                            CDialog* popup = e2e::Journey::TopPopup();
                            auto checked = [popup](int id)
                            {
                                auto* radio = dynamic_cast<CButton*>(popup->GetDlgItem(id));
                                return radio != nullptr && radio->GetCheck() != 0;
                            };
                            return popup != nullptr && checked(CPopupFilter::IDC_BY_TYPE) &&
                                   !checked(CPopupFilter::IDC_BY_COUNTRY) && !checked(CPopupFilter::IDC_NO_GROUPING);
                        });
            j.Screenshot("filter_by_type");
            j.Click(CPopupFilter::IDC_OK);
            j.WaitForPopupGone(CPopupFilter::IDD);
            j.WaitUntil("the PC's list grouped by type",
                        []
                        {
                            CTransferGrid& list = ShownPage()->GetList(0);
                            return Names(list) == kPcNames && GroupOf(list, kMapName) != nullptr &&
                                   GroupOf(list, kMapName) != GroupOf(list, kPoiName);
                        });
            j.Click(CPageTransferView::IDC_EXPAND_LEFT);
            j.WaitUntil("the PC's groups open",
                        [] { return GroupOf(ShownPage()->GetList(0), kMapName)->IsExpanded(); });
            j.ScreenshotMainWindow("pc_by_type");

            // The map's group row stands for the map; it is chosen once.
            HWND left = nullptr;
            POINT inRow{};
            j.OnUi(
                [&]
                {
                    CTransferGrid& list = ShownPage()->GetList(0);
                    const CRect place = GroupOf(list, kMapName)->GetRect();
                    left = list.GetSafeHwnd();
                    inRow = {place.left + place.Width() / 2, place.top + place.Height() / 2};
                });
            j.ClickAt(left, inRow);
            j.WaitForControl(CPageTransferView::IDC_TO_RIGHT, true);
            j.ScreenshotMainWindow("map_chosen");
            // The device is read again after the start's clean-up of expired content, and the
            // lists are filled again when that read ends, before or after the choice. One more
            // listing now, marked on a row the fill replaces, shows the choice outliving it.
            j.OnUi(
                []
                {
                    CBCGPGridRow* poi = GroupOf(ShownPage()->GetList(0), kPoiName)->GetSubItem(0);
                    poi->GetItem(2)->SetValue(_variant_t(CString(kRefillMark)), FALSE);
                    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 108, nullptr);
                });
            j.WaitUntil("the PC's list filled again",
                        []
                        {
                            CTransferGrid& list = ShownPage()->GetList(0);
                            if (Names(list) != kPcNames || GroupOf(list, kPoiName) == nullptr)
                                return false;
                            CBCGPGridItem* size = GroupOf(list, kPoiName)->GetSubItem(0)->GetItem(2);
                            return std::u16string(size->GetLabel().c_str()) != kRefillMark;
                        });
            j.OnUi(
                []
                {
                    CTransferGrid& list = ShownPage()->GetList(0);
                    CBCGPGridRow* map = GroupOf(list, kMapName);
                    ASSERT_NE(map, nullptr);
                    EXPECT_TRUE(map->IsExpanded()) << "the open group was closed";
                    EXPECT_TRUE(list.IsRowSelected(map) || list.IsRowSelected(map->GetSubItem(0)))
                        << "the choice went with the refill";
                    EXPECT_FALSE(list.IsRowSelected(GroupOf(list, kPoiName)));
                });
            j.WaitForControl(CPageTransferView::IDC_TO_RIGHT, true);
            // Deleting the choice is asked first; a stray Enter answers No and deletes nothing.
            j.Click(CPageTransferView::IDC_DELETE_LEFT);
            j.WaitForPopup(CMessageDialog::IDD);
            j.Screenshot("delete_question");
            j.Key(Qt::Key_Return);
            j.WaitForPopupGone(CMessageDialog::IDD);
            j.OnUi(
                []
                {
                    CTransferGrid& list = ShownPage()->GetList(0);
                    EXPECT_EQ(Names(list), kPcNames) << "Enter deleted from the PC";
                    CBCGPGridRow* map = GroupOf(list, kMapName);
                    ASSERT_NE(map, nullptr);
                    EXPECT_TRUE(list.IsRowSelected(map) || list.IsRowSelected(map->GetSubItem(0)));
                });
            // Both texts are written again once the move ends.
            j.OnUi(
                []
                {
                    ShownPage()->GetSpaceText(0).SetWindowText(u"");
                    ShownPage()->GetSpaceText(1).SetWindowText(u"");
                });
            j.Click(CPageTransferView::IDC_TO_RIGHT);

            j.WaitForPopup(CMyProgressDlg::IDD);
            j.WaitForText(u"Transfering finished successfully");
            j.Screenshot("transfer_done");
            j.Click(IDOK);
            j.WaitForPopupGone(CMyProgressDlg::IDD);
            j.WaitUntil("the lists and the free-space texts read again",
                        []
                        {
                            const std::set<std::u16string> device = Names(ShownPage()->GetList(1));
                            return Names(ShownPage()->GetList(0)) == std::set<std::u16string>{kPoiName} &&
                                   device.count(kMapName) != 0 && device.count(kPoiName) == 0 &&
                                   device.count(kVoiceName) != 0 && ShowsSpaceOf(0, true) &&
                                   ShowsSpaceOf(1, false);
                        });
            j.ScreenshotMainWindow("map_moved");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    // The map's files on the device as the build made them and gone from the PC;
    // the points of interest left on the PC, whole.
    const fs::path built = std::getenv("QUORVEX_E2E_DEMO_DEVICE");
    for (const char* id : kOnThePc)
    {
        const bool moved = std::string(id) == "map_western_europe";
        const fs::path& there = moved ? journey.DeviceDir() : store;
        const fs::path& notThere = moved ? store : journey.DeviceDir();
        for (const std::string& file : FilesOf(built, id))
        {
            SCOPED_TRACE(file);
            EXPECT_TRUE(ReadAll(there / file) == ReadAll(built / file))
                << "not whole on the " << (moved ? "device" : "PC");
            EXPECT_FALSE(fs::exists(notThere / file));
            EXPECT_FALSE(fs::exists(there / (file + ".filepart")));
        }
    }
}

namespace
{

// The data row whose name holds part, in or out of a group; null when none.
CBCGPGridRow* RowNamed(CTransferGrid& list, const std::u16string& part)
{
    for (int i = 0; i < list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = list.GetRow(i);
        CBCGPGridItem* cell = row != nullptr ? row->GetItem(1) : nullptr;
        if (cell != nullptr && std::u16string(cell->GetLabel().c_str()).find(part) != std::u16string::npos)
            return row;
    }
    return nullptr;
}

} // namespace

// The update disc in the drive: the user shows it on the left, keeps the
// device on the right, copies the disc's map onto the device, and finds its
// files there as the disc holds them, the disc unchanged.
TEST(Journey, ContentOfTheUpdateDiscIsCopiedToTheDevice)
{
    e2e::Journey journey("update_disc");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions();
            j.Click(CSideBar::IDC_TRANSFER);
            j.WaitForView(VIEW_TRANSFER);
            // The disc's selector is offered once the disc was found.
            j.WaitForControl(CPageTransferView::IDC_LEFT_DVD, true);
            j.ScreenshotMainWindow("disc_offered");
            j.Click(CPageTransferView::IDC_LEFT_DVD);
            j.WaitUntil("the disc's map and voice listed on the left",
                        []
                        {
                            CTransferGrid& list = ShownPage()->GetList(0);
                            return RowNamed(list, u"Central Europe") != nullptr &&
                                   RowNamed(list, u"Deutsch") != nullptr;
                        });
            j.Click(CPageTransferView::IDC_RIGHT_DEVICE);
            j.WaitUntil("the device's objects listed on the right",
                        [] { return RowNamed(ShownPage()->GetList(1), u"Western Europe") != nullptr; });
            j.Click(CPageTransferView::IDC_EXPAND_LEFT);
            HWND left = nullptr;
            POINT inRow{};
            j.WaitUntil("the disc's map row shown",
                        [&]
                        {
                            CTransferGrid& list = ShownPage()->GetList(0);
                            CBCGPGridRow* row = RowNamed(list, u"Central Europe");
                            if (row == nullptr || row->GetRect().IsRectEmpty())
                                return false;
                            const CRect place = row->GetRect();
                            left = list.GetSafeHwnd();
                            inRow = {place.left + place.Width() / 2, place.top + place.Height() / 2};
                            return true;
                        });
            j.ClickAt(left, inRow);
            j.WaitForControl(CPageTransferView::IDC_TO_RIGHT, true);
            j.ScreenshotMainWindow("disc_map_chosen");
            j.Click(CPageTransferView::IDC_TO_RIGHT);
            j.WaitForPopup(CMyProgressDlg::IDD);
            j.WaitForText(u"Transfering finished successfully");
            j.Screenshot("copied");
            j.Click(IDOK);
            j.WaitForPopupGone(CMyProgressDlg::IDD);
            j.WaitUntil("the disc's map listed on the device",
                        [] { return RowNamed(ShownPage()->GetList(1), u"Central Europe") != nullptr; });
            j.ScreenshotMainWindow("map_on_device");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    const fs::path disc = std::getenv("QUORVEX_E2E_DEMO_DISC");
    for (const std::string& file : FilesOf(disc, "map_central_europe"))
    {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::exists(disc / file));
        EXPECT_TRUE(ReadAll(journey.DeviceDir() / file) == ReadAll(disc / file));
    }
}
