// A content removed through the wizard: its region set to Remove, then the two
// questions of the removal answered in the skinned message box. Deleting it
// leaves it nowhere; moving it to the PC leaves it in the PC store byte for
// byte; No to the confirmation leaves the wizard open and everything as it was.
// Pictures under build/screenshots/e2e/remove_<how>/.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "install_model/install_data.h"
#include "install_steps.h"
#include "pages/framework/message_dialog.h"
#include "pages/install/install_more_view.h"
#include "pages/install_progress/space_info_bar.h"
#include "shell/main_frame.h"

namespace fs = std::filesystem;
using namespace e2e_install;

namespace
{

constexpr char16_t kRegion[] = u"Western Europe";
const char* const kMapFiles[] = {"maps/western_europe.map", "maps/western_europe.idx",
                                 "content/map_western_europe.object"};

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CInstallMoreView* Wizard()
{
    return dynamic_cast<CInstallMoreView*>(e2e::Journey::TopPopup());
}

// The region's row of the wizard's list; null when not listed.
CBCGPGridRow* RegionRow()
{
    CInstallMoreView* wizard = Wizard();
    if (wizard == nullptr)
        return nullptr;
    CRegionListGrid& list = wizard->GetRegionList();
    for (int i = 0; i < list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = list.GetRow(i);
        CBCGPGridItem* name = row != nullptr ? row->GetItem(0) : nullptr;
        if (name != nullptr && std::u16string(name->GetLabel().c_str()) == kRegion)
            return row;
    }
    return nullptr;
}

std::u16string RegionAction()
{
    CBCGPGridRow* row = RegionRow();
    CBCGPGridItem* cell = row != nullptr ? row->GetItem(1) : nullptr;
    return cell != nullptr ? std::u16string(cell->GetLabel().c_str()) : std::u16string();
}

// The open message box's title and the captions of its visible buttons.
struct BOX
{
    std::u16string title;
    std::u16string text;
    bool yes = false, no = false, ok = false;
};
BOX ReadBox()
{
    BOX box;
    auto* dialog = dynamic_cast<CMessageDialog*>(e2e::Journey::TopPopup());
    if (dialog == nullptr)
        return box;
    box.title = e2e::Journey::TextOf(dialog->GetDlgItem(CMessageDialog::IDC_TITLE));
    box.text = e2e::Journey::TextOf(dialog->GetDlgItem(CMessageDialog::IDC_TEXT));
    box.yes = FindIn(kMessageBox, CMessageDialog::IDC_YES) != nullptr;
    box.no = FindIn(kMessageBox, CMessageDialog::IDC_NO) != nullptr;
    box.ok = FindIn(kMessageBox, CMessageDialog::IDC_OK) != nullptr;
    return box;
}

// The question of the title comes as the skinned box with Yes and No; the answer is clicked.
void Answer(e2e::Journey& j, const std::u16string& title, const std::string& picture, int button)
{
    j.WaitUntil("the question \"" + QString::fromStdU16String(title).toStdString() + "\"",
                [&] { return ReadBox().title == title; });
    const BOX box = j.OnUi([] { return ReadBox(); });
    EXPECT_TRUE(box.yes && box.no && !box.ok) << picture;
    j.Screenshot(picture);
    ClickIn(j, kMessageBox, button);
    j.WaitUntil("the question answered", [&] { return ReadBox().title != title; });
}

// The names in the wizard's map legend.
std::vector<std::u16string> LegendNames()
{
    std::vector<std::u16string> names;
    if (CInstallMoreView* wizard = Wizard())
    {
        for (const CPelloraInfoBox::LINE& line : wizard->GetLegend().GetLines())
            names.push_back(line.text);
    }
    return names;
}

// Some region's action reads "Expired": nothing of the demo device's ran out that a region shows.
bool SomeRegionExpired()
{
    CInstallMoreView* wizard = Wizard();
    if (wizard == nullptr)
        return false;
    CRegionListGrid& list = wizard->GetRegionList();
    for (int i = 0; i < list.GetRowCount(); ++i)
    {
        CBCGPGridItem* cell = list.GetRow(i) != nullptr ? list.GetRow(i)->GetItem(1) : nullptr;
        if (cell != nullptr && std::u16string(cell->GetLabel().c_str()) == u"Expired")
            return true;
    }
    return false;
}

// The region chosen for removal in the wizard, as a user clicks its action cell.
void ChooseRemove(e2e::Journey& j)
{
    // Before the choice nothing is removed, so neither the map nor its legend says Remove; no
    // region only on sale reads as expired.
    const std::vector<std::u16string> before = j.OnUi([] { return LegendNames(); });
    EXPECT_EQ(std::find(before.begin(), before.end(), u"Remove"), before.end());
    EXPECT_FALSE(j.OnUi([] { return SomeRegionExpired(); }));
    for (int click = 0; click < 4 && j.OnUi([] { return RegionAction(); }) != u"Remove"; ++click)
    {
        const auto [grid, centre] = j.OnUi(
            []
            {
                CBCGPGridRow* row = RegionRow();
                CBCGPGridItem* cell = row != nullptr ? row->GetItem(1) : nullptr;
                HWND list = Wizard() != nullptr ? Wizard()->GetRegionList().GetSafeHwnd() : nullptr;
                return std::pair{list, cell != nullptr ? POINT(cell->GetRect().CenterPoint()) : POINT{0, 0}};
            });
        ASSERT_NE(grid, nullptr) << "the wizard lists no " << QString::fromStdU16String(kRegion).toStdString();
        const std::u16string before = j.OnUi([] { return RegionAction(); });
        j.ClickAt(grid, centre);
        j.WaitUntil("the region's action changed", [&] { return RegionAction() != before; });
    }
    ASSERT_EQ(j.OnUi([] { return RegionAction(); }), u"Remove");
    const std::vector<std::u16string> after = j.OnUi([] { return LegendNames(); });
    EXPECT_NE(std::find(after.begin(), after.end(), u"Remove"), after.end());
    // The space of the new choice is calculated before Apply comes alive again.
    j.WaitUntil(
        "Apply changes... enabled", [] { return Enabled(kWizard, kApplyChanges); }, 60000);
}

enum class HOW
{
    DELETE,
    MOVE,
    KEEP
};

void RemoveJourney(const char* name, HOW how)
{
    e2e::Journey journey(name);
    const fs::path device = journey.DeviceDir();
    const fs::path original = std::getenv("QUORVEX_E2E_DEMO_DEVICE");
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            ConnectDevice(j);
            OpenWizard(j);
            ChooseRemove(j);
            // The pointer over the storage bar's free part: the label under the bar says what is left;
            // the caption says what is used.
            const auto [barText, caption] = j.OnUi(
                []
                {
                    CSpaceInfoBar& bar = Wizard()->GetStorageBar();
                    const RECT part = bar.GetLayout().parts[SPACE_PART_FREE_AFTER];
                    const LPARAM at = MAKELPARAM((part.left + part.right) / 2, (part.top + part.bottom) / 2);
                    for (int move = 0; move < 2; ++move) // the first move only starts the tracking
                        bar.SendMessage(WM_MOUSEMOVE, 0, at);
                    return std::pair{e2e::Journey::TextOf(Wizard()->GetDlgItem(CInstallMoreView::IDC_SIZE_TEXT)),
                                     e2e::Journey::TextOf(Wizard()->GetDlgItem(CInstallMoreView::IDC_SIZE_CAPTION))};
                });
            EXPECT_NE(barText.find(u" free of "), std::u16string::npos) << QString::fromStdU16String(barText).toStdString();
            EXPECT_NE(barText.find(u"after installation"), std::u16string::npos);
            EXPECT_GT(caption.size(), std::u16string(u"Space used on device: ").size())
                << QString::fromStdU16String(caption).toStdString();
            const std::string wizardPicture = j.Screenshot("wizard_remove");
            // The storage bar with its caption and the text under the pointer, cut out of that picture.
            j.OnUi(
                [&wizardPicture]
                {
                    CRect caption, text;
                    Wizard()->GetDlgItem(CInstallMoreView::IDC_SIZE_CAPTION)->GetWindowRect(&caption);
                    Wizard()->GetDlgItem(CInstallMoreView::IDC_SIZE_TEXT)->GetWindowRect(&text);
                    Wizard()->ScreenToClient(&caption);
                    Wizard()->ScreenToClient(&text);
                    // Clear of the map, which ends just above the caption.
                    const QRect area(caption.left - 8, caption.top - 4, std::max(caption.Width(), text.Width()) + 16,
                                     text.bottom - caption.top + 12);
                    const QString picture = QString::fromStdString(wizardPicture);
                    QString bar = picture;
                    bar.replace(QStringLiteral("wizard_remove"), QStringLiteral("storage_bar_tooltip"));
                    // The picture has the screen's pixels: at 200 % twice the window's own.
                    const QImage whole(picture);
                    CRect client;
                    Wizard()->GetClientRect(&client);
                    const qreal scale = client.Width() > 0 ? qreal(whole.width()) / client.Width() : 1;
                    const QRect scaled(int(area.left() * scale), int(area.top() * scale), int(area.width() * scale),
                                       int(area.height() * scale));
                    EXPECT_TRUE(whole.copy(scaled).save(bar, "PNG"));
                });
            ClickIn(j, kWizard, kApplyChanges);
            // Moving it to the PC is offered first; No asks whether to delete it for good.
            Answer(j, u"Deleting", "deleting_question",
                   how == HOW::MOVE ? CMessageDialog::IDC_YES : CMessageDialog::IDC_NO);
            if (how != HOW::MOVE)
                Answer(j, u"Warning", "warning_question",
                       how == HOW::DELETE ? CMessageDialog::IDC_YES : CMessageDialog::IDC_NO);
            if (how == HOW::KEEP)
            {
                // The wizard stays as it was, its choice kept; nothing was started.
                EXPECT_TRUE(j.OnUi([] { return Shown(kWizard) && !Shown(kProgress) && !Shown(kMakeBackup); }));
                EXPECT_EQ(j.OnUi([] { return RegionAction(); }), u"Remove");
                j.Screenshot("wizard_kept");
                ClickIn(j, kWizard, CInstallMoreView::IDC_CANCEL);
                j.WaitForPopupGone(kWizard);
            }
            else
            {
                PassBackupQuestion(j);
                j.WaitUntil(
                    "the install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
                j.Screenshot("result");
                ClickIn(j, kProgress, IDOK);
                j.WaitForPopupGone(kProgress);
            }
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    const fs::path store = journey.DataHome() / "quorvex/workingdir/store";
    for (const char* file : kMapFiles)
    {
        SCOPED_TRACE(file);
        if (how == HOW::KEEP)
        {
            EXPECT_EQ(Bytes(device / file), Bytes(original / file));
            EXPECT_FALSE(fs::exists(store / file));
            continue;
        }
        EXPECT_FALSE(fs::exists(device / file)) << "still on the device";
        if (how == HOW::MOVE)
        {
            ASSERT_TRUE(fs::exists(store / file)) << "not in the PC store";
            EXPECT_EQ(Bytes(store / file), Bytes(original / file));
        }
        else
        {
            EXPECT_FALSE(fs::exists(store / file)) << "kept on the PC";
        }
    }
}

} // namespace

TEST(Journey, RemovedContentIsDeletedAfterBothQuestions)
{
    RemoveJourney("remove_delete", HOW::DELETE);
}

TEST(Journey, RemovedContentIsMovedToThePcStore)
{
    RemoveJourney("remove_move", HOW::MOVE);
}

TEST(Journey, NoToTheDeleteConfirmationKeepsEverything)
{
    RemoveJourney("remove_keep", HOW::KEEP);
}
