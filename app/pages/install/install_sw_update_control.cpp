/*
 * Runs the system update page between the install model and the view. OnViewCreated starts
 * BuildDecision, which takes the items, lists the system regions and asks the model for a space
 * calculation; Install and More stay disabled until OnSpaceCalculated collects the result. A click
 * or selection in the group list leads to ShowDetails, which filters the items held since
 * BuildDecision by region key and slides the details in. OnCommand ends the page: it fires an
 * event for whatever follows or, when a mandatory update is cancelled, ends the program.
 */
#include "pages/install/install_sw_update_control.h"

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/text/format.h"
#include "install_model/install_data.h"
#include "pages/device/package_row.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"

namespace
{

std::u16string Tr(const char16_t* key)
{
    // Without a translation the key itself, which is the English text, is shown, so the string is
    // not built from a null pointer.
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : std::u16string(key);
}

void Fire(ZEVEventType id, intptr_t argument)
{
    ZEVR_FireEvent(nullptr, id, argument, nullptr);
}

} // namespace

InstallSWUpdateControl::InstallSWUpdateControl(IView* view) : CPageControl(view) {}

InstallSWUpdateControl::~InstallSWUpdateControl()
{
    // A result of ours nobody will fetch now would hold the next page's
    // calculation back until it times out.
    if (g_InstallData != nullptr)
    {
        // The call is made for its effect on the model; the list it fills is dropped unread.
        std::list<_DRIVESIZEDETAILS> unused;
        g_InstallData->GetSizes(this, unused);
    }
}

// --- item helpers -------------------------------------------------------------

void InstallSWUpdateControl::Show(int item, bool show)
{
    // Takes an ITEM value, as Enable and SetText do; GetUIItemID turns it into the window's
    // control id with the pairs RegisterItemIDs added.
    if (IView* view = GetView())
        view->ShowItem(GetUIItemID(item), show);
}

void InstallSWUpdateControl::Enable(int item, bool enable)
{
    if (IView* view = GetView())
        view->EnableItem(GetUIItemID(item), enable);
}

void InstallSWUpdateControl::SetText(int item, const std::u16string& text)
{
    if (IView* view = GetView())
        view->SetItemText(GetUIItemID(item), text);
}

// Asked anew at each use rather than stored. Without a model the answer is false.
bool InstallSWUpdateControl::IsMandatory() const
{
    // Only system software may change in this install: it has to go first.
    return g_InstallData != nullptr && g_InstallData->IsSystemUpdateOnly();
}

void InstallSWUpdateControl::ExitProgram()
{
    // The forced exit is set first, so that CloseUI already runs under it.
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetForceExit();
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->CloseUI(false);
}

// --- start --------------------------------------------------------------------

void InstallSWUpdateControl::RegisterItemIDs()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    // Relies on the ITEM values running without a gap from 0 to 9 and on the view's id table
    // having the same order: index 3 is ITEM_MORE here and IDC_MORE there.
    for (int index = ITEM_CANCEL; index <= ITEM_DETAILS; ++index)
        AddItemIDPair(view->GetControlId(index), index);
}

void InstallSWUpdateControl::OnViewCreated()
{
    if (GetView() == nullptr || g_InstallData == nullptr)
        return;
    // Install and More wait for the space result; Cancel stays usable meanwhile.
    Enable(ITEM_MORE, false);
    Enable(ITEM_INSTALL, false);
    Show(ITEM_WARNING, false);
    SetText(ITEM_DECISION, Tr(u"Checking new contents... Please wait!"));
    if (IsMandatory())
        SetText(ITEM_CANCEL, Tr(u"Exit"));
    BuildDecision();
}

void InstallSWUpdateControl::BuildDecision()
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    // The items have to be ready before this runs: OnItemsReady is empty on this page and does not
    // make up for an early call.
    ASSERT_AS(g_InstallData->GetItemsReady(), "g_InstallData->GetItemsReady()");
    // Cancelling an optional update sets the mode to 1 before its event goes out; Install and More
    // leave it at 0.
    g_InstallData->SetInstallRoundMode(0);
    // The raw pointers in m_items are good only together with m_itemsHold, so the two are renewed
    // in one call.
    m_items = g_InstallData->GetItems(m_itemsHold);

    const int list = GetUIItemID(ITEM_GROUPS);
    view->BeginFillList(list);
    const std::vector<REGION_GROUP*> groups = g_InstallData->GetRegions(true);
    const std::u16string systemName = Tr(u"Software/OS/System updates");
    for (const REGION_GROUP* group : groups)
    {
        if (group->m_state != REGION_STATE_SYSTEM)
            continue;
        // The row shows the common name; the model's record keeps its own.
        REGION_GROUP row = *group;
        row.m_name = row.m_title = systemName;
        // The view gets the address of a local copy and must have taken what it keeps by the time
        // the call returns.
        view->AddListItem(list, &row);
    }
    view->EndFillList(list);
    view->HideBusyIndicator();

    std::u16string decision;
    // The mandatory text wins whatever the count; otherwise two groups or more take the plural
    // text and one the singular.
    if (IsMandatory())
    {
        decision = Tr(u"You need to upgrade your system by installing this mandatory update before you can "
                      u"continue to install your content updates.");
        Show(ITEM_GROUPS, true);
    }
    else if (groups.size() > 1)
    {
        decision = Tr(u"You can upgrade the system of your navigation device by installing these system "
                      u"updates.");
        Show(ITEM_GROUPS, true);
    }
    else if (groups.size() == 1)
    {
        decision = Tr(u"You can upgrade the system of your navigation device by installing this system "
                      u"update.");
        Show(ITEM_GROUPS, true);
    }
    else
    {
        // The page expects at least one group. With none, no space calculation is requested
        // either, so Install and More stay disabled.
        ASSERT_AS(false, "0");
        decision = Tr(u"You don't have any new contents this time.");
        Show(ITEM_GROUPS, false);
        Enable(ITEM_INSTALL, false);
    }
    if (!groups.empty())
    {
        // Reset before the request: OnSpaceCalculated sets a problem but does not clear one, so an
        // earlier finding would survive into the new result.
        m_spaceProblem = SPACE_OK;
        g_InstallData->RequestSpaceCalculation(this);
        SetText(ITEM_WARNING, Tr(u"Checking available space..."));
        Show(ITEM_WARNING, true);
    }
    SetText(ITEM_DECISION, decision);
    Enable(ITEM_INSTALL, false);
    Enable(ITEM_MORE, false);
}

// --- space --------------------------------------------------------------------

void InstallSWUpdateControl::OnSpaceCalculated(const ZEVSTATUS&)
{
    if (GetView() == nullptr || g_InstallData == nullptr)
        return;
    std::list<_DRIVESIZEDETAILS> sizes;
    // No result for this controller, or an empty one, leaves the page as it is: the buttons stay
    // disabled and the checking text stays up.
    if (!g_InstallData->GetSizes(this, sizes) || sizes.empty())
        return;
    // A short download cache ends the search, while a "Not fit" entry lets it go on. "Not fit"
    // followed by a cache with -5 left therefore ends as SPACE_DOWNLOAD_CACHE; a cache with 0 or
    // more left is passed over.
    for (const _DRIVESIZEDETAILS& entry : sizes)
    {
        // The back end reports the PC's download cache even when it has room.
        if (entry.name == u"Download cache" && entry.m_remainingSpaceAfterInstall < 0)
        {
            m_spaceProblem = SPACE_DOWNLOAD_CACHE;
            break;
        }
        if (entry.name == u"Not fit")
            m_spaceProblem = SPACE_NOT_FIT;
    }
    // Set with or without a space problem: HaveSizes tells that a result came, not that the
    // install fits.
    m_sizesArrived = true;
    if (m_spaceProblem != SPACE_OK)
    {
        std::u16string text = Tr(u"You don't have enough space on your device.\nPlease make some room by "
                                 u"removing some rarely used contents on the next screen.");
        if (g_InstallData->HasSdCardSupport())
            text += u"\n" + Tr(u"Or expand the capacity of your device by inserting an sd card.");
        SetText(ITEM_WARNING, text);
        Show(ITEM_WARNING, true);
        SetText(ITEM_MORE, Tr(u"Configure device"));
        Enable(ITEM_INSTALL, false);
    }
    else
    {
        Show(ITEM_WARNING, false);
        Enable(ITEM_INSTALL, true);
    }
    // With a space problem this is the way forward: Install remains off, and the warning sends the
    // user to the next screen to make room.
    Enable(ITEM_MORE, true);
}

// --- details ------------------------------------------------------------------

void InstallSWUpdateControl::ShowDetails(uint32_t regionKey)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    const int list = GetUIItemID(ITEM_DETAILS);
    view->BeginFillList(list);
    SetText(ITEM_DETAILS_CAPTION,
            FormatToStd(CMainAppControl::TranslateText(
                            u"The following new contents are going to be installed in region %s"),
                        g_InstallData->GetRegionName(regionKey).c_str()));
    for (const INSTALL_ITEM* item : m_items)
    {
        if (item->region_key != regionKey)
            continue;
        PACKAGE_ROW row;
        row.name = item->display_name.empty() ? item->name : item->display_name;
        row.versionText = u"N/A";
        row.handle = item->handle;
        row.iconIndex = CMainAppControl::GetIconTypeIdx(item->content_type);
        // Device software of a type with no picture of its own shows the software picture: a Type
        // cell left empty read as a missing picture.
        if (row.iconIndex == -1 && item->is_system)
            row.iconIndex = CMainAppControl::GetIconTypeIdx(u"x-software");
        // The view builds a Type cell only for an index other than -1, so without a picture the
        // text would have no place to show.
        if (row.iconIndex != -1)
            row.typeText = Tr(item->category.c_str());
        view->AddListItem(list, &row);
    }
    view->EndFillList(list);
    // Starts once the list is filled. The result is ignored: while a slide is running the view
    // refuses another, and the call has then only refilled the details.
    view->StartSlideOpen(0);
}

// --- commands and events ------------------------------------------------------

void InstallSWUpdateControl::OnCommand(int itemId, int)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    // The view reports its own control ids; GetCtrlItemID turns them back into ITEM values. Events
    // are fired before EndView, while the page is still open.
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CANCEL:
        if (IsMandatory())
        {
            ExitProgram();
        }
        else
        {
            g_InstallData->CheckQuenloBehaviorOnce();
            g_InstallData->SetInstallRoundMode(1);
            Fire(ZEV_EVENT_WIZARD_CLOSED, 0);
        }
        view->EndView(1);
        break;
    case ITEM_INSTALL:
        // A refusal leaves the page open and fires nothing.
        if (g_InstallData->ConfirmDeleteMode())
        {
            Fire(ZEV_EVENT_START_INSTALL, 0);
            view->EndView(1);
        }
        break;
    case ITEM_HIDE_DETAILS:
        view->StartSlideClose(0);
        break;
    case ITEM_MORE:
        Fire(ZEV_EVENT_SHOW_INSTALL_WIZARD, 1);
        view->EndView(1);
        break;
    default:
        break;
    }
}

int InstallSWUpdateControl::OnListNotify(int, int, uintptr_t cellData, uint32_t)
{
    // The cells pass their row's data: a group's region key. A details row
    // carries no key, and its cells must not empty the details.
    const uint32_t key = uint32_t(cellData);
    if (g_InstallData != nullptr && g_InstallData->FindRegionGroup(key) != nullptr)
        ShowDetails(key);
    return 0;
}

void InstallSWUpdateControl::OnListSelChanged(int listId, uint32_t itemData)
{
    // A group row's data is its region key. For a details row the data is not read: a selection
    // there just closes the details.
    if (listId == GetUIItemID(ITEM_GROUPS))
        ShowDetails(itemData);
    else if (listId == GetUIItemID(ITEM_DETAILS))
    {
        if (IView* view = GetView())
            view->StartSlideClose(0);
    }
}

std::u16string InstallSWUpdateControl::GetListItemTooltip(int, uint32_t, int* extra)
{
    if (extra != nullptr)
        *extra = 150;
    return Tr(u"Unknown");
}

void InstallSWUpdateControl::OnDeviceDisconnected()
{
    if (IView* view = GetView())
        view->EndView(1);
}

void InstallSWUpdateControl::OnUserLoggedIn(intptr_t)
{
    // Adds no rows: EndFillList refits, sorts and redraws the ones already in the list.
    if (IView* view = GetView())
        view->EndFillList(GetUIItemID(ITEM_GROUPS));
}

void InstallSWUpdateControl::OnContentListChanging()
{
    // Not expected while the page is open: the details come from the set held since BuildDecision,
    // which this handler does not renew.
    ASSERT_AS(false, "0");
}
