/*
 * Drives the import popup from its file list through a battery warning to the start of the copy.
 * Requested paths become entries of m_FileList, and an entry's index travels with its grid row, so
 * check marks and folder queries come back to the right file. Each changed check mark asks the
 * port for a new placement, whose records in m_driveSizes decide the space text and the state of
 * the forward button. Mode, page and files belong in place before the view is created, because the
 * grid is filled just once. Starting the import ends this view and then runs the progress popup.
 */
#include "pages/import/popup_import_control.h"

#include "baselib/debugtools/assert.h"
#include "baselib/text/format.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"

namespace
{
// A translated pattern gets its argument by replacing its "%s", never as a
// format (a language pack may come from the user's working folder).
std::u16string Fill(const std::u16string& pattern, const std::u16string& value)
{
    // Only the first "%s" is replaced: "Additional space required: %s" with "5 MB" gives
    // "Additional space required: 5 MB". A pattern without one gets a blank and the value at its
    // end, so a translation that lost its mark still shows the amount.
    const size_t at = pattern.find(u"%s");
    return at == std::u16string::npos ? pattern + u" " + value
                                      : pattern.substr(0, at) + value + pattern.substr(at + 2);
}

// The battery warning of the second page (the text of string resource 33002).
constexpr const char16_t* kBatteryWarning =
    u"{:Make sure your device is connected to the charger\nor that the battery is full. If the battery runs "
    u"out during\nthe installation operation it may cause serious harm.\n\nDo not disconnect or turn off "
    u"your "
    u"device during\nthe installation process,it may cause\nserious harm to the device!:}";

// For the two amounts of the summary line; SetAdditionalSpace formats its amount without the long
// units.
constexpr int kSizeFlags = CMainAppControl::SIZE_NEGATIVE_ALLOWED | CMainAppControl::SIZE_LONG_UNITS;
} // namespace

// "/data/pkg/a.bin" becomes folder "/data/pkg" and name "a.bin". The folder is also the key by
// which the grid groups its rows.
IMPORT_FILE::IMPORT_FILE(const std::u16string& fullPath)
{
    // A native path: a "\" belongs to the name.
    const size_t slash = fullPath.find_last_of(u'/');
    if (slash == std::u16string::npos)
    {
        name = fullPath;
        return;
    }
    name = fullPath.substr(slash + 1);
    folder = fullPath.substr(0, slash);
}

// A file without a folder gets no slash in front, so "a.bin" comes back as "a.bin" and not as
// "/a.bin".
std::u16string IMPORT_FILE::FullPath() const
{
    return folder.empty() ? name : folder + u"/" + name;
}

// The port is kept by reference and must outlive the controller.
PopupImportControl::PopupImportControl(IView* view, IMPORT_PORT& port) : CPageControl(view), m_port(port) {}

PopupImportControl::~PopupImportControl() = default;

void PopupImportControl::SetPage(int page)
{
    // The launcher has made the backup space check already when it starts on page 0: the first pages have
    // nothing to show, so they lead straight to the file list.
    m_page = page < PAGE_FILES ? PAGE_FILES : page;
    // Before the dialog is set up only the number is kept, and OnViewCreated draws that page
    // later. UpdatePage may change m_page itself, so callers read it again after this call.
    if (GetView() != nullptr && GetView()->IsViewInitialized())
        UpdatePage();
}

void PopupImportControl::AddFiles(const IMPORT_REQUEST& request)
{
    // A second request replaces the first. Every new entry starts as selected, which matches the
    // checked rows FillFileList makes.
    m_FileList.clear();
    for (const std::u16string& path : request.files)
        m_FileList.push_back(std::make_unique<IMPORT_FILE>(path));
}

void PopupImportControl::RegisterItemIDs()
{
    if (GetView() == nullptr)
        return;
    // Registered in this order, so the forward button reports as item 4.
    for (int index : {ITEM_FORWARD_FIRST, ITEM_FORWARD, ITEM_CANCEL, ITEM_HEADING, ITEM_NOTICE, ITEM_SPACE,
                      ITEM_DETAIL_TITLE, ITEM_DEVICE_FULL, ITEM_ADDITIONAL, ITEM_ADDITIONAL_SHOWN,
                      ITEM_BATTERY, ITEM_EXCLAMATION, ITEM_WAITING, ITEM_GRID})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void PopupImportControl::OnViewCreated()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    view->ShowItem(Ui(ITEM_WAITING), true);
    for (int index : {ITEM_BATTERY, ITEM_EXCLAMATION, ITEM_NOTICE, ITEM_HEADING})
        view->ShowItem(Ui(index), false);
    if (m_mode != 0)
        view->ShowItem(Ui(ITEM_GRID), false);
    view->ShowItem(Ui(ITEM_SPACE), false);
    SetAdditionalSpace(0, false);
    UpdatePage();
    // This holds only until the first placement result, when ShowSpaceInfo sets the button by
    // selection and space. It comes after UpdatePage, so a result worked out inside UpdatePage
    // would be overwritten here; the timer avoids that.
    view->EnableItem(Ui(ITEM_FORWARD), true);
    view->SetItemText(Ui(ITEM_SPACE), u"");
}

// Hides what depends on the page first, then lets the case show its own items, so no page needs to
// know which one was shown before it. It may also move m_page on.
void PopupImportControl::UpdatePage()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    const bool import = m_mode == 0;
    for (int index : {ITEM_FORWARD, ITEM_NOTICE, ITEM_BATTERY, ITEM_EXCLAMATION})
        view->ShowItem(Ui(index), false);
    if (!import)
        view->ShowItem(Ui(ITEM_GRID), false);
    view->ShowItem(Ui(ITEM_SPACE), false);
    view->ShowItem(Ui(ITEM_HEADING), false);
    view->SetItemText(Ui(ITEM_CANCEL), T(u"Cancel"));
    // Page 4 has no content of its own: going on from the battery warning gives 3 + 1 = 4, which
    // turns into 5 here, and OnNext then finds PAGE_STARTED.
    if (m_page == 4)
        m_page = PAGE_STARTED;
    switch (m_page)
    {
    case PAGE_FILES:
        view->SetItemText(Ui(ITEM_NOTICE),
                          T(u"Following content is ready to be copied to this device:\nChoose "
                            u"the content to install."));
        view->SetItemText(Ui(ITEM_FORWARD), T(u"Apply"));
        view->ShowItem(Ui(ITEM_SPACE), true);
        view->ShowItem(Ui(ITEM_FORWARD), true);
        if (import)
            view->SetItemText(Ui(ITEM_FORWARD), T(u"Import"));
        view->ShowItem(Ui(ITEM_CANCEL), true);
        view->ShowItem(Ui(ITEM_HEADING), true);
        if (import)
            view->ShowItem(Ui(ITEM_GRID), true);
        // Filling again would check every row anew while the entries kept the user's choice, so it
        // happens once.
        if (!m_listFilled)
        {
            view->ShowBusyIndicator();
            // Cancel stays disabled until ShowSpaceInfo has a result to show; each way through the
            // first check must therefore end there.
            view->EnableItem(Ui(ITEM_CANCEL), false);
            if (import)
            {
                FillFileList();
                view->SetTimer(kPlacementTimer, 100);
            }
        }
        break;
    case PAGE_BATTERY:
        view->ShowItem(Ui(ITEM_SPACE), false);
        view->SetItemText(Ui(ITEM_NOTICE), T(kBatteryWarning));
        view->ShowItem(Ui(ITEM_BATTERY), true);
        view->ShowItem(Ui(ITEM_NOTICE), true);
        if (import)
            view->ShowItem(Ui(ITEM_GRID), false);
        view->ShowItem(Ui(ITEM_FORWARD), true);
        view->ShowItem(Ui(ITEM_CANCEL), true);
        break;
    case PAGE_STARTED:
        // Nothing is shown for this page, since StartImport ends the view right after it is
        // reached.
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

void PopupImportControl::OnCommand(int itemId, int)
{
    // The view reports dialog ids; the switch works on logical items, where the forward button is
    // known as 4 and not as 0.
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CANCEL:
        if (GetView() != nullptr)
            GetView()->EndView(0);
        break;
    case ITEM_FORWARD:
        OnNext();
        break;
    default:
        break;
    }
}

void PopupImportControl::OnNext()
{
    if (m_page > PAGE_STARTED)
    {
        if (GetView() != nullptr)
            GetView()->EndView(1);
        return;
    }
    // From page 2 this leads to the battery warning and stops there. From page 3 it leads to 5,
    // and the import starts in the same click.
    SetPage(m_page + 1);
    if (m_page == PAGE_STARTED)
        StartImport();
}

int PopupImportControl::OnListValueChanged(int, uint32_t index, int state)
{
    if (!ASSERT_AS(index < m_FileList.size(), "item_data>=0 && item_data<m_FileList.size()"))
        return 0;
    // The check box's state, so a repeated notice cannot turn the choice round.
    m_FileList[index]->selected = state != 0;
    // The space text and the forward button follow every single change; unchecking the last file
    // disables the button.
    CheckPlacement();
    return 0;
}

void PopupImportControl::OnTimer(int timerId)
{
    if (timerId != kPlacementTimer)
        return;
    CheckPlacement();
    // A window timer repeats until it is stopped, and one first check is enough.
    if (GetView() != nullptr)
        GetView()->KillTimer(kPlacementTimer);
}

std::u16string PopupImportControl::GetListItemTooltip(int listId, uint32_t index, int*)
{
    if (listId != Ui(ITEM_GRID))
    {
        ASSERT_AS(false, "0");
        return {};
    }
    if (!ASSERT_AS(index < m_FileList.size(), "item_data>=0 && item_data<m_FileList.size()"))
        return {};
    // The grid uses this text as the group name of the row too, so a change here also changes the
    // grouping.
    return m_FileList[index]->folder;
}

bool PopupImportControl::GetPageSetting(int setting)
{
    if (setting == 0)
        return m_mode == 0;
    ASSERT_AS(false, "0");
    return false;
}

void PopupImportControl::OnSpaceCalculated(const ZEVSTATUS&)
{
    // Takes over the manager's newer result in place of the one CheckPlacement got, then shows it
    // in the same way.
    m_port.GetDriveSizes(m_driveSizes);
    ShowSpaceInfo();
}

void PopupImportControl::OnDeviceDisconnected()
{
    if (GetView() != nullptr)
        GetView()->EndView(0);
}

// UpdatePage has checked the view before calling this.
void PopupImportControl::FillFileList()
{
    IView* view = GetView();
    view->BeginFillList(Ui(ITEM_GRID));
    for (size_t i = 0; i < m_FileList.size(); ++i)
    {
        const IMPORT_FILE& file = *m_FileList[i];
        IMPORT_ROW row;
        row.checked = 1;
        row.name = file.name;
        row.sizeText = m_port.FormatSize(int64_t(m_port.GetFileSize(file.FullPath())), 0);
        // The index stays valid when the grid sorts or groups its rows, because entries are
        // neither removed nor reordered while the popup runs.
        row.itemData = uint32_t(i);
        view->AddListItem(Ui(ITEM_GRID), &row);
    }
    view->EndFillList(Ui(ITEM_GRID));
    m_listFilled = true;
}

void PopupImportControl::CheckPlacement()
{
    // Old records would otherwise stay on show when there are no files and the port is not asked.
    m_driveSizes.clear();
    // Full paths: the checked files may come from several folders.
    std::list<std::u16string> names;
    for (const auto& file : m_FileList)
    {
        if (file->selected)
            names.push_back(file->FullPath());
    }
    // Without files nothing is asked, but the busy state still ends.
    if (!m_FileList.empty())
        m_port.CheckPlacement(m_FileList.front()->folder, names, m_driveSizes);
    ShowSpaceInfo();
}

void PopupImportControl::ShowSpaceInfo()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    enum
    {
        FITS,
        COMPUTER_FULL,
        DEVICE_FULL,
    } problem = FITS;
    SetAdditionalSpace(0, false);
    int64_t remaining = 0;
    int64_t increment = 0;
    bool unknown = false;
    for (const _DRIVESIZEDETAILS& entry : m_driveSizes)
    {
        // A full computer outranks a full device: this record ends the loop and overrides a "Not
        // fit" seen earlier. A remainder of -300 is shown as 300 bytes still required.
        if (entry.name == u"Download cache")
        {
            problem = COMPUTER_FULL;
            SetAdditionalSpace(-entry.m_remainingSpaceAfterInstall, true);
            break;
        }
        if (entry.name == u"Not fit")
        {
            problem = DEVICE_FULL;
            SetAdditionalSpace(entry.m_addedSize, false);
            continue;
        }
        // One storage whose free space is unknown makes the sum unknown.
        unknown |= entry.m_remainingSpaceAfterInstall == -1;
        // Two storages with 500 and 200 bytes left that grow by 30 and 20 give 700 remaining and
        // an increment of 50. A -1 spoils the remaining sum, but "N/A" is shown in its place.
        remaining += entry.m_remainingSpaceAfterInstall;
        increment += entry.m_addedSize;
    }
    std::u16string text;
    if (problem == COMPUTER_FULL)
        text =
            T(u"You don't have enough free space on your hard drive to download all the selected contents to "
              u"the computer. Please either delete unused files from your hard drive to free up some more "
              u"space on it, or select fewer items to install.");
    else if (problem == DEVICE_FULL)
        text = T(
            u"You don't have enough free space on your device to install all the selected contents. Please "
            u"either delete unused files from your device to free up some more space on it, or select fewer "
            u"items to install.");
    else
        text = FormatToStd(u"%s: %s.\n%s: %s.", T(u"Size increment after installation"),
                           m_port.FormatSize(increment, kSizeFlags), T(u"Remaining free space on device"),
                           unknown ? std::u16string(u"N/A") : m_port.FormatSize(remaining, kSizeFlags));
    view->SetItemText(Ui(ITEM_SPACE), text);
    view->InvalidateItem(Ui(ITEM_SPACE));
    view->HideBusyIndicator();
    view->EnableItem(Ui(ITEM_CANCEL), true);
    // Going on needs at least one checked file and room for all of them.
    if (m_page != 0)
        view->EnableItem(Ui(ITEM_FORWARD), HasSelection() && problem == FITS);
}

// A zero amount clears both texts. Callers have checked the view.
void PopupImportControl::SetAdditionalSpace(int64_t bytes, bool workingFolder)
{
    IView* view = GetView();
    std::u16string text;
    if (bytes != 0)
        text = Fill(T(workingFolder ? u"Additional space required in your working directory: %s"
                                    : u"Additional space required: %s"),
                    m_port.FormatSize(bytes, CMainAppControl::SIZE_NEGATIVE_ALLOWED));
    // Both items lie almost on the same spot. The popup hides the first when it is set up, so the
    // user reads the text once.
    for (int index : {ITEM_ADDITIONAL, ITEM_ADDITIONAL_SHOWN})
    {
        view->SetItemText(Ui(index), text);
        view->InvalidateItem(Ui(index));
    }
}

bool PopupImportControl::HasSelection() const
{
    if (m_mode != 0)
        return false;
    for (const auto& file : m_FileList)
    {
        if (file->selected)
            return true;
    }
    return false;
}

void PopupImportControl::StartImport()
{
    if (m_mode != 0)
        return;
    m_importFiles.clear();
    std::u16string folder;
    for (const auto& file : m_FileList)
    {
        if (!file->selected)
            continue;
        m_importFiles.push_back(file->FullPath());
        // Ends up as the folder of the last checked file; the list itself carries full paths, so
        // files from other folders are still found.
        folder = file->folder;
    }
    if (GetView() != nullptr)
        GetView()->EndView(0);
    // The progress popup runs before this popup's window is gone; the list stays alive meanwhile.
    m_port.ShowImportProgress(m_importFiles, folder);
}
