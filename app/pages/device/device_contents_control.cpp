/*
 * Runs the page that shows the connected device's contents and offers their updates. Back-end
 * events set and clear bits in m_pageState; once these allow it, ValidateDeviceContent starts
 * collecting items, OnItemsReady has the model built, and UpdateSummary redraws the page from bits
 * and model. Choices in the region list go into the install model and lead to a space calculation,
 * whose answer in OnSpaceCalculated decides whether Install is offered. The model is the global
 * g_InstallData, which can be null. Page state belongs to the UI thread, so the refresh completion
 * is posted there.
 */
#include "pages/device/device_contents_control.h"

#include <algorithm>
#include <list>

#include "backend/zev_device_events.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/debugtools/assert.h"
#include "install_model/install_data.h"
#include "pages/device/package_row.h"

namespace
{
// The page built last. It is not an owning pointer; the constructor sets it and the destructor
// clears it.
DeviceContentsControl* g_currentDeviceContents = nullptr;

// These English texts are also the translation keys. The text setters store them untranslated, so
// that OnLanguageChanged can translate them again.
const char16_t kValidating[] = u"Validating device content. Please wait...";
const char16_t kMoreInfo[] =
    u"You can see more details of your installed contents or delete unused contents (to "
    u"free up some space) by pressing More button...";
const char16_t kLoginNeeded[] =
    u"You can update some contents on your device.\nBut you need to log in first.";
const char16_t kNoContents[] =
    u"Currently you have no new contents to install to your navigation device. Please look around in our "
    u"catalogue where you can increase your map coverage or get various navigation extras for your device.";
const char16_t kNoFit[] =
    u"You don't have enough space on your device.\nPlease make some room by selecting rarely "
    u"used contents for removal on the next screen after pressing More button.";
const char16_t kNoFitSdCard[] =
    u"Or expand the capacity of your device by <a href=%LNK_INSERTSD%>inserting an sd "
    u"card.</a>";

// Fallbacks handed to GetSkinColor together with the name of the skin's own colour.
constexpr COLORREF kButtonText = RGB(83, 95, 109);
constexpr COLORREF kNoFitColour = RGB(255, 0, 0);

// The registration order of the logical items (7 and 11 have no control here).
constexpr int kItems[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 15, 14, 16, 17};

// Replaces the first "%s" or "%d" of a translated text: a translation is never
// used as a format.
std::u16string Substitute(std::u16string text, const char16_t* placeholder, const std::u16string& value)
{
    // Two characters are replaced, the length of either placeholder: "in region %s" with "Tirol"
    // becomes "in region Tirol". A translation that lacks the placeholder comes back unchanged,
    // and a percent sign elsewhere does no harm.
    size_t at = text.find(placeholder);
    if (at != std::u16string::npos)
        text.replace(at, 2, value);
    return text;
}

std::u16string Number(int value)
{
    // The digits and the minus sign are plain ASCII, so widening them character by character is
    // correct.
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
} // namespace

DeviceContentsControl::DeviceContentsControl(IView* view, DEVICE_PAGE_PORT* port)
    : CPageControl(view), m_view(view), m_port(port != nullptr ? port : &DEVICE_PAGE_PORT::Default()),
      m_alive(std::make_shared<std::atomic<bool>>(true))
{
    // Items 7 and 11 are never registered: their misses are expected.
    mNoItemAssert = true;
    g_currentDeviceContents = this;
}

// Clearing m_alive disarms refresh completions that are already posted but have not run; they hold
// their own reference to the flag, so it outlives the page.
DeviceContentsControl::~DeviceContentsControl()
{
    *m_alive = false;
    // A newer page may have registered itself meanwhile, and its entry must not be wiped.
    if (g_currentDeviceContents == this)
        g_currentDeviceContents = nullptr;
}

DeviceContentsControl* DeviceContentsControl::GetCurrent()
{
    return g_currentDeviceContents;
}

// --- small helpers -------------------------------------------------------------------

void DeviceContentsControl::Enable(int index, bool enable)
{
    if (m_view != nullptr)
        m_view->EnableItem(GetUIItemID(index), enable);
}

void DeviceContentsControl::Show(int index, bool show)
{
    if (m_view != nullptr)
        m_view->ShowItem(GetUIItemID(index), show);
}

void DeviceContentsControl::SetTextColour(int index, COLORREF colour)
{
    if (m_view != nullptr)
        m_view->SetItemTextColor(GetUIItemID(index), colour);
}

void DeviceContentsControl::SetInfoText(const std::u16string& key)
{
    // The key is stored even without a view. An empty key skips the translation and simply clears
    // the text.
    m_infoTextKey = key;
    if (m_view == nullptr)
        return;
    m_view->SetItemText(GetUIItemID(ITEM_INFO_TEXT), key.empty() ? key : Port().TranslateText(key));
    Show(ITEM_INFO_TEXT, true);
}

void DeviceContentsControl::SetStatusText(const std::u16string& key)
{
    // Key and flag are kept for OnLanguageChanged, which calls this method again with the same
    // key.
    m_statusTextKey = key;
    m_statusTextComposed = false;
    if (m_view == nullptr)
        return;
    std::u16string text = Port().TranslateMultiline(key);
    // The count is filled in after translating, because the key with its "%d" is what the
    // translation is looked up by. With m_statusCount at 7, "Found %d items" would be shown as
    // "Found 7 items".
    size_t at = key.find(u"%d");
    if (at != std::u16string::npos && at > 0)
        text = Substitute(text, u"%d", Number(m_statusCount));
    m_view->SetItemText(GetUIItemID(ITEM_STATUS_TEXT), text);
    Show(ITEM_STATUS_TEXT, true);
}

void DeviceContentsControl::SetComposedStatusText(const std::u16string& text)
{
    // Holds a finished text instead of a key. The flag makes OnLanguageChanged put it back as it
    // is instead of translating it a second time.
    m_statusTextKey = text;
    m_statusTextComposed = true;
    if (m_view == nullptr)
        return;
    m_view->SetItemText(GetUIItemID(ITEM_STATUS_TEXT), text);
    Show(ITEM_STATUS_TEXT, true);
}

void DeviceContentsControl::SetNoFitText(const std::u16string& text)
{
    m_noFitText = text;
    if (m_view == nullptr)
        return;
    m_view->SetItemText(GetUIItemID(ITEM_NOFIT_TEXT), Port().TranslateMultiline(text));
    Show(ITEM_NOFIT_TEXT, true);
}

// Gives the map's state code for a region's action label. Labels are stored translated, as
// SetRegionChoice writes them, so the comparison goes through L too. The model is used without a
// test, so callers must have checked g_InstallData.
int DeviceContentsControl::MapStateOf(uint32_t regionKey, const std::u16string& label)
{
    // Nothing of the region on the device and nothing chosen: nothing is removed either.
    if (label == L(u"Keep") && !g_InstallData->RegionHasInstalledItem(regionKey))
        return g_InstallData->GetActionCode(L(u"Don't install"));
    return g_InstallData->GetActionCode(label);
}

void DeviceContentsControl::ShowNoFitWarning()
{
    std::u16string text = kNoFit;
    if (g_InstallData != nullptr && g_InstallData->HasSdCardSupport())
        text += std::u16string(u"\n") + kNoFitSdCard;
    SetNoFitText(text);
    // The warning takes the place of the info text, and Install stays disabled until a later
    // calculation finds that everything fits.
    Show(ITEM_INFO_TEXT, false);
    Show(ITEM_NOFIT_TEXT, true);
    SetTextColour(ITEM_NOFIT_TEXT, Port().GetSkinColor("nofit_warning", kNoFitColour));
    Show(ITEM_NOFIT_PICTURE, true);
    Enable(ITEM_INSTALL, false);
}

// --- validation and summary ------------------------------------------------------------

void DeviceContentsControl::ValidateDeviceContent()
{
    // While content list changes are still open a collection would start from a list in motion;
    // OnContentListChanged comes back here when the last one closes.
    if (m_ContentListChangingCounter != 0)
        return;
    // A requested revalidation skips the checks for expired contents, permission and known state,
    // but not the wait for a running transfer, backup or refresh below.
    const bool revalidate = (m_pageState & RevalidateRequested) != 0;
    if (!revalidate && ((m_pageState & ExpiredChecked) == 0 || (m_pageState & ValidationAllowed) == 0))
        return;
    // Each of these has an event that clears its bit and then calls this method again or, for a
    // backup, just redraws the page.
    if ((m_pageState & (TransferRunning | BackupRunning | RefreshPending)) != 0)
        return;
    const uint32_t known = ContentChanged | RegionTableKnown | StoreStateKnown;
    if (!revalidate && (m_pageState & known) != known)
        return;
    if (!ASSERT_AS(g_InstallData != nullptr, "g_InstallData"))
        return;
    // A system update's own text must not be replaced by the waiting message.
    if (!m_systemUpdateShown)
        SetStatusText(kValidating);
    if (m_view != nullptr)
        m_view->ShowBusyIndicator();
    g_InstallData->StartCollectingItems(false);
    // Dropping ItemsReady before the redraw makes UpdateSummary disable the page's controls,
    // unless a revalidation with known updates is going on. OnItemsReady sets the bit again once
    // the model is built.
    m_pageState &= ~ItemsReady;
    UpdateSummary(true);
}

// Redraws the page from m_pageState and the model. With refill the lists or the map are filled
// again and a space calculation may follow; without it only texts, visibility and enabling change.
// OnSpaceCalculated passes false, since a refill there would ask for the next calculation and go
// round for ever.
void DeviceContentsControl::UpdateSummary(bool refill)
{
    if (m_view == nullptr)
        return;
    Show(ITEM_SYSTEM_UPDATES, false);
    const uint32_t ready = ExpiredChecked | StoreStateKnown | ItemsReady | ContentChanged | DeviceConnected;
    // Normally all five bits must be set. The second way in keeps a page with known updates usable
    // while a revalidation has ItemsReady cleared; OnDeviceDisconnected closes it by clearing
    // UpdatesAvailable.
    const bool isReady = (m_pageState & ready) == ready ||
                         ((m_pageState & RevalidateRequested) != 0 && (m_pageState & UpdatesAvailable) != 0);
    if (!isReady || g_InstallData == nullptr)
    {
        Enable(ITEM_MAP, false);
        Enable(ITEM_INSTALL, false);
        Enable(ITEM_MORE, false);
        Enable(ITEM_REGION_LIST, false);
        Enable(ITEM_PACKAGE_LIST, false);
        return;
    }
    Show(ITEM_INSTALL, true);
    // While a revalidation builds the model again the page keeps what it
    // shows; the lists are filled from a built model only, when its items are ready.
    if (!g_InstallData->GetItemsReady())
        refill = false;
    // A backup, a restore, a transfer or an open content list change blocks both buttons. The
    // lists and texts stay as they were.
    const bool busy =
        (m_pageState & (BackupRunning | TransferRunning)) != 0 || m_ContentListChangingCounter > 0;
    if (busy)
    {
        Enable(ITEM_MORE, false);
        Enable(ITEM_INSTALL, false);
        m_installOffered = 0;
    }
    else
    {
        Enable(ITEM_MORE, true);
        Enable(ITEM_INSTALL, true);
        // Nothing to update: the page becomes an overview with the world map, and Install, enabled
        // just above, is disabled again.
        if ((m_pageState & UpdatesAvailable) == 0)
        {
            if (refill)
            {
                // Simple mode uses the region list; otherwise the map regions are coloured, which
                // also requests a space calculation.
                if (m_simpleMode)
                    FillRegionList();
                else
                    RefreshMapRegions();
            }
            if (!m_simpleMode)
            {
                Show(ITEM_MAP, true);
                Show(ITEM_REGION_LIST, false);
                Show(ITEM_PACKAGE_LIST, false);
                Show(ITEM_FRAME, false);
                Show(ITEM_BROWSE, true);
                Show(ITEM_NO_CONTENTS, true);
                SetInfoText(kMoreInfo);
                SetTextColour(ITEM_INFO_TEXT, Port().GetSkinColor("button_text", kButtonText));
                Enable(ITEM_MAP, true);
                SetStatusText(u"");
            }
            m_view->SetItemText(GetUIItemID(ITEM_MORE), L(u"More..."));
            Enable(ITEM_MORE, true);
            Enable(ITEM_INSTALL, false);
            m_view->SetTitleText(u"Content overview");
            m_installOffered = 0;
            g_InstallData->CheckQuenloBehaviorOnce();
        }
        else
        {
            m_view->SetTitleText(u"New contents available");
            // Without a refill the row count stays 0, and that alone keeps the space calculation
            // below from being requested.
            int rows = refill ? FillRegionList() : 0;
            Show(ITEM_REGION_LIST, true);
            Show(ITEM_FRAME, false);
            Show(ITEM_BROWSE, false);
            Show(ITEM_NO_CONTENTS, false);
            // Login matters only when the configuration switches this feature on; its default is
            // false, so installing is then allowed without one.
            const bool allowed = !Port().GetConfigBool("features", "disableinstall_withoutlogin", false) ||
                                 (m_pageState & LoggedIn) != 0;
            if (allowed)
            {
                SetInfoText(kMoreInfo);
                SetTextColour(ITEM_INFO_TEXT, Port().GetSkinColor("button_text", kButtonText));
                Enable(ITEM_INSTALL, true);
                bool swUpdateRequested = false;
                if (g_InstallData->IsMultiRoundInstall())
                {
                    // While the first round is still pending the page sends the user to the
                    // system-update page, and the space calculation is left out for this pass.
                    if (g_InstallData->IsFirstRoundPending())
                    {
                        g_InstallData->SetInstallRoundMode(0);
                        Port().FireEvent(ZEV_EVENT_SHOW_SWUPDATE_PAGE, 0);
                        swUpdateRequested = true;
                    }
                    Show(ITEM_SYSTEM_UPDATES, true);
                }
                else
                {
                    g_InstallData->CheckQuenloBehaviorOnce();
                }
                // This comes after Install was enabled, because RequestSpaceCalculation disables
                // it again until the sizes are known.
                if (refill && rows > 0 && !swUpdateRequested)
                    RequestSpaceCalculation();
                Enable(ITEM_MORE, true);
                // Remembered for OnSpaceCalculated, which then enables Install only if at least
                // one region is ticked.
                m_installOffered = 1;
            }
            else
            {
                SetStatusText(kLoginNeeded);
                SetTextColour(ITEM_STATUS_TEXT, Port().GetSkinColor("button_text", kButtonText));
                Enable(ITEM_MORE, false);
                Enable(ITEM_INSTALL, false);
                m_installOffered = 0;
            }
        }
        m_view->HideBusyIndicator();
    }
    // Kept last so that the warning wins over the texts shown and the Install button enabled
    // above.
    if (m_noFit != 0)
        ShowNoFitWarning();
}

// Fills the region list with the regions that have updates, sets the map state of every region,
// listed or not, and returns the number of rows. UpdateSummary uses that number to decide whether
// sizes need calculating.
int DeviceContentsControl::FillRegionList()
{
    if (m_view == nullptr || !ASSERT_AS(g_InstallData != nullptr, "g_InstallData"))
        return 0;
    // The model answers with no items and no regions while it is not built.
    ASSERT_AS(g_InstallData->GetItemsReady(), "g_InstallData->GetItemsReady()");
    // ShowRegionDetails reads m_items later, so its rows come from the items of the last fill.
    m_items = g_InstallData->GetItems(m_itemsHold);
    const int list = GetUIItemID(ITEM_REGION_LIST);
    m_view->BeginFillList(list);
    int rows = 0;
    const bool multiRound = g_InstallData->IsMultiRoundInstall();
    const bool systemOnly = g_InstallData->IsSystemUpdateOnly();
    std::vector<REGION_GROUP*> regions = g_InstallData->GetRegions(false);
    for (REGION_GROUP* region : regions)
    {
        // In a multi-round install the system region and the content regions never share the list.
        // With both updatable, the system-only round lists the system region and the other round
        // the content regions; a single-round install lists both.
        bool listed = region->m_hasUpdatableItem;
        if (listed && multiRound)
            listed =
                systemOnly ? region->m_state == REGION_STATE_SYSTEM : region->m_state != REGION_STATE_SYSTEM;
        if (listed)
        {
            m_view->AddListItem(list, region);
            ++rows;
        }
        const std::u16string label = g_InstallData->GetRegionLabel(region->m_key);
        m_view->SetMapRegionState(int(region->m_key), MapStateOf(region->m_key, label));
    }
    std::u16string status;
    if (rows > 0)
    {
        if (multiRound && systemOnly)
            status = u"You need to upgrade your system by installing this mandatory update before you can "
                     u"continue "
                     u"to install your content updates.";
        else if (regions.size() > 1)
            status = u"The following regions have new contents available for installation:";
        else
            status = u"The following region has new contents available for installation:";
        Show(ITEM_REGION_LIST, true);
    }
    m_view->EndFillList(list);
    // With no rows the status is still empty, so this clears the waiting message.
    SetStatusText(status);
    m_view->HideBusyIndicator();
    return rows;
}

void DeviceContentsControl::RefreshMapRegions()
{
    if (m_view == nullptr || g_InstallData == nullptr)
        return;
    for (REGION_GROUP* region : g_InstallData->GetRegions(false))
        m_view->SetMapRegionState(int(region->m_key), g_InstallData->GetActionCode(region->m_label));
    RequestSpaceCalculation();
}

void DeviceContentsControl::RequestSpaceCalculation()
{
    // The old verdict is dropped and Install locked until OnSpaceCalculated answers. The page
    // passes itself to the model and gives the same pointer to GetSizes there to fetch the result.
    m_noFit = 0;
    Enable(ITEM_INSTALL, false);
    if (m_view != nullptr)
        m_view->ShowBusyIndicator();
    if (g_InstallData != nullptr)
        g_InstallData->RequestSpaceCalculation(this);
}

void DeviceContentsControl::SetRegionChoice(uint32_t regionKey, bool checked, bool restartTimer)
{
    if (g_InstallData == nullptr)
        return;
    REGION_GROUP* region = g_InstallData->FindRegionGroup(regionKey);
    std::u16string label;
    // The system region has its own action, "Update system"; other regions, and a key with no
    // group, get "Upgrade". An unticked region is kept as it is.
    if (checked)
        label =
            L(region != nullptr && region->m_state == REGION_STATE_SYSTEM ? u"Update system" : u"Upgrade");
    else
        label = L(u"Keep");
    g_InstallData->SetRegionAction(regionKey, label);
    // The label is read back from the model instead of reusing the one just written, so the map
    // shows what the model holds.
    if (m_view != nullptr)
        m_view->SetMapRegionState(int(regionKey),
                                  MapStateOf(regionKey, g_InstallData->GetRegionLabel(regionKey)));
    // Restarting the timer merges a burst of clicks: ticks at 0, 400 and 900 ms lead to one
    // calculation at about 1900 ms. Install is disabled meanwhile, since the last sizes no longer
    // match the choice.
    if (restartTimer && m_view != nullptr)
    {
        Enable(ITEM_INSTALL, false);
        m_view->KillTimer(TIMER_SPACE_DEBOUNCE);
        m_view->SetTimer(TIMER_SPACE_DEBOUNCE, 1000);
    }
}

void DeviceContentsControl::ApplyRegionChoices()
{
    if (m_view == nullptr)
        return;
    // The ticks are copied into the model just before a wizard or page opens, so that it starts
    // from what the list shows. No timer is started, because the user is leaving this view.
    std::vector<LIST_CHECK_STATE> states;
    m_view->GetListCheckStates(GetUIItemID(ITEM_REGION_LIST), &states);
    for (const LIST_CHECK_STATE& state : states)
        SetRegionChoice(state.itemData, state.checkState != 0, false);
}

void DeviceContentsControl::StartInstallWizard()
{
    if ((m_pageState & UpdatesAvailable) == 0)
    {
        Port().FireEvent(ZEV_EVENT_SHOW_INSTALL_WIZARD, 0);
        return;
    }
    // A refusal in ConfirmDeleteMode stops here, before the round mode is changed or the install
    // event is fired.
    if (g_InstallData == nullptr || !g_InstallData->ConfirmDeleteMode())
        return;
    if (g_InstallData->IsSystemUpdateOnly())
        g_InstallData->SetInstallRoundMode(0);
    Port().FireEvent(ZEV_EVENT_START_INSTALL, 0);
}

// Fills the package list with the updatable items of one region and slides it open.
void DeviceContentsControl::ShowRegionDetails(uint32_t regionKey)
{
    if (m_view == nullptr || g_InstallData == nullptr)
        return;
    const int list = GetUIItemID(ITEM_PACKAGE_LIST);
    m_view->BeginFillList(list);
    m_view->SetItemText(GetUIItemID(ITEM_DETAILS_TITLE),
                        Substitute(L(u"The following new contents are going to be installed in region %s"),
                                   u"%s", g_InstallData->GetRegionName(regionKey)));
    const std::u16string fix = L(u"Fix for navigation contents");
    for (INSTALL_ITEM* item : m_items)
    {
        // The row's reason is built below from the latest version's deal types, with the item's
        // description as a fallback.
        if (item == nullptr || !item->has_update || item->region_key != regionKey)
            continue;
        PACKAGE_ROW row;
        row.name = item->display_name;
        row.versionText = u"N/A";
        row.handle = item->handle;
        row.iconIndex = Port().GetIconTypeIdx(item->content_type);
        // An index of -1 means the content type has no icon; the type text is then left empty as
        // well.
        if (row.iconIndex != -1)
            row.typeText = Port().TranslateText(item->category);
        VERSION_DEF latest;
        if (g_InstallData->FindLatestVersion(item->handle, latest))
        {
            auto append = [&row, this](const std::u16string& text)
            {
                if (!row.reason.empty())
                    row.reason += u", ";
                row.reason += Port().TranslateText(text);
            };
            // One deal type per right; a right without its deal type adds nothing.
            auto deal = latest.dealTypes.begin();
            // Takes as many deal types as there are rights, or fewer if they run out: three rights
            // with two deal types give two parts, joined as "A, B".
            for (size_t i = 0; i < latest.rights.size(); ++i)
            {
                if (deal == latest.dealTypes.end())
                    break;
                append(*deal++);
            }
            // Holds when the fix text is the whole reason, and the package names are then added to
            // say what is fixed. Both sides are translated, so they match in any language.
            if (row.reason == fix)
            {
                for (const std::u16string& name : latest.packageNames)
                    append(name);
            }
        }
        if (row.reason.empty())
            row.reason = item->description;
        // The row is a local of this loop pass, so the pointer is valid only during the call.
        m_view->AddListItem(list, &row);
    }
    m_view->EndFillList(list);
    // Install and More stay disabled while the details are open; the paths that close them call
    // UpdateSummary, which enables the buttons again if the state allows.
    if (m_view->StartSlideOpen(0))
    {
        Enable(ITEM_INSTALL, false);
        Enable(ITEM_MORE, false);
    }
}

// --- IControls -------------------------------------------------------------------------

void DeviceContentsControl::RegisterItemIDs()
{
    if (m_view == nullptr)
        return;
    for (int index : kItems)
        AddItemIDPair(m_view->GetControlId(index), index);
}

void DeviceContentsControl::OnViewCreated()
{
    if (m_view == nullptr)
        return;
    // The page starts locked, with its optional parts hidden and the busy indicator on, until
    // device events bring the state that UpdateSummary waits for.
    Enable(ITEM_INSTALL, false);
    Enable(ITEM_MORE, false);
    for (int index : {ITEM_SYSTEM_UPDATES, ITEM_REGION_LIST, ITEM_PACKAGE_LIST, ITEM_NOFIT_PICTURE,
                      ITEM_HIDE_DETAILS, ITEM_FRAME, ITEM_NO_CONTENTS, ITEM_BROWSE, ITEM_NOFIT_TEXT})
        Show(index, false);
    m_view->SetItemText(GetUIItemID(ITEM_NO_CONTENTS), L(kNoContents));
    m_view->ShowBusyIndicator();
    Enable(ITEM_MAP, false);
}

void DeviceContentsControl::OnViewActivated()
{
    // The redraw gives back the buttons that ShowRegionDetails disabled. No refill is needed,
    // because closing the details changes no data.
    if (m_view != nullptr && m_view->StartSlideClose(0))
        UpdateSummary(false);
}

void DeviceContentsControl::OnCommand(int itemId, int code)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_INSTALL:
        ApplyRegionChoices();
        StartInstallWizard();
        break;
    case ITEM_MORE:
        ApplyRegionChoices();
        // Opens the same wizard as Install does without updates, but with 1 instead of 0 as its
        // parameter.
        Port().FireEvent(ZEV_EVENT_SHOW_INSTALL_WIZARD, 1);
        break;
    case ITEM_HIDE_DETAILS:
        if (m_view != nullptr && m_view->StartSlideClose(0))
            UpdateSummary(false);
        break;
    case ITEM_SYSTEM_UPDATES:
        ApplyRegionChoices();
        if (g_InstallData != nullptr)
            g_InstallData->SetInstallRoundMode(0);
        Port().FireEvent(ZEV_EVENT_SHOW_SWUPDATE_PAGE, 0);
        break;
    case ITEM_BROWSE:
        Port().SwitchToView(2, Port().GetDeviceConnected());
        break;
    default:
        break;
    }
}

int DeviceContentsControl::OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData)
{
    // The region list's details button: the row's data is the region key.
    if (GetCtrlItemID(listId) == ITEM_REGION_LIST)
        ShowRegionDetails(itemData);
    return 0;
}

void DeviceContentsControl::OnListSelChanged(int listId, uint32_t itemData)
{
    if (GetCtrlItemID(listId) == ITEM_PACKAGE_LIST && m_view != nullptr && m_view->StartSlideClose(0))
        UpdateSummary(false);
}

int DeviceContentsControl::OnListValueChanged(int rowId, uint32_t itemData, int checked)
{
    SetRegionChoice(itemData, checked != 0, true);
    return 0;
}

void DeviceContentsControl::OnMapHover(int regionId, POINT* point) {}

void DeviceContentsControl::OnTimer(int timerId)
{
    if (m_view == nullptr)
        return;
    if (timerId == TIMER_SPACE_DEBOUNCE)
    {
        // The timer is killed first, so it fires once for each start.
        m_view->KillTimer(TIMER_SPACE_DEBOUNCE);
        RequestSpaceCalculation();
    }
    else if (timerId == TIMER_DETACH)
    {
        m_view->KillTimer(TIMER_DETACH);
        Port().DetachDeviceVolume();
    }
}

std::u16string DeviceContentsControl::GetListItemTooltip(int listId, uint32_t itemData, int* extra)
{
    if (GetCtrlItemID(listId) != ITEM_PACKAGE_LIST || g_InstallData == nullptr)
        return {};
    INSTALL_ITEM* item = g_InstallData->FindItem(itemData);
    if (item == nullptr)
        return {};
    return item->name.empty() ? L(u"Items") : item->name;
}

bool DeviceContentsControl::GetPageSetting(int settingId)
{
    ASSERT_AS(settingId == 0, "settingsparam == PAGESETTING_NETCONNECTED");
    return m_netConnected != 0;
}

// --- events ----------------------------------------------------------------------------

void DeviceContentsControl::OnBackendStarted()
{
    // A model that already exists is kept.
    if (g_InstallData == nullptr)
        new CInstallData();
    Port().StartJob(3);
}

void DeviceContentsControl::OnDeviceConnected(intptr_t)
{
    m_pageState |= DeviceConnected;
    m_pageState &= ~SoftwareUpdated;
    // Changes still counted for an earlier device would hold back validation of this one. A fresh
    // device also gets its full number of wizard retries.
    m_ContentListChangingCounter = 0;
    m_wizardClosedRetries = 0;
    UpdateSummary(true);
}

void DeviceContentsControl::OnDeviceDisconnected()
{
    m_ContentListChangingCounter = 0;
    // The next device has to report its contents and the store state again before anything is
    // validated. The region table, the login and the check for expired contents stay valid, as
    // their bits are not cleared.
    m_pageState &= ~(ContentChanged | DeviceConnected | BackupRunning | UpdatesAvailable | StoreStateKnown |
                     SoftwareUpdated);
    UpdateSummary(true);
}

void DeviceContentsControl::OnDeviceContentChanged()
{
    m_pageState |= ContentChanged;
    UpdateSummary(true);
}

void DeviceContentsControl::OnContentRevalidate()
{
    // The redraw after the validation attempt also covers the case where validation returned
    // early.
    m_pageState |= RevalidateRequested;
    ValidateDeviceContent();
    UpdateSummary(true);
}

void DeviceContentsControl::OnUserLoggedIn(intptr_t)
{
    m_pageState |= LoggedIn;
    Enable(ITEM_BROWSE, true);
}

void DeviceContentsControl::OnUserLoggedOut()
{
    m_pageState &= ~LoggedIn;
    UpdateSummary(true);
}

void DeviceContentsControl::OnBackupStarted()
{
    m_pageState |= BackupRunning;
    UpdateSummary(true);
}

void DeviceContentsControl::OnRestoreStarted()
{
    // A restore shares the backup's bit, so it blocks validation and the buttons in the same way.
    m_pageState |= BackupRunning;
    UpdateSummary(true);
}

void DeviceContentsControl::OnBackupFinished(intptr_t)
{
    m_pageState &= ~BackupRunning;
    // The end of a backup just unlocks the page, while the end of a restore also validates, as the
    // device's contents may now be different.
    UpdateSummary(false);
}

void DeviceContentsControl::OnRestoreFinished(intptr_t)
{
    m_pageState &= ~BackupRunning;
    ValidateDeviceContent();
    UpdateSummary(true);
}

void DeviceContentsControl::OnTransferStarted()
{
    m_pageState |= TransferRunning;
    UpdateSummary(true);
}

void DeviceContentsControl::OnTransferEnded()
{
    // TransferRunning must be cleared first, since ValidateDeviceContent returns at once while it
    // is set. The items collected before the transfer no longer count.
    m_pageState &= ~(TransferRunning | ItemsReady);
    ValidateDeviceContent();
    UpdateSummary(true);
}

void DeviceContentsControl::OnExpiredContent(intptr_t p1)
{
    const auto* list = reinterpret_cast<const ZEV_EXPIRED_CONTENT_LIST*>(p1);
    if (list != nullptr && !list->empty())
        return; // the popup queue offers their clean-up
    // A missing list and an empty one both mean that nothing has expired.
    m_pageState |= ExpiredChecked;
    ValidateDeviceContent();
}

void DeviceContentsControl::OnRefresh(intptr_t p1)
{
    if (p1 != 113)
        return;
    m_pageState |= ExpiredChecked;
    // The back end finds expired contents while it collects the items, so their clean-up
    // comes after a validation: only a new one shows the device as the clean-up left it.
    ValidateDeviceContent();
}

void DeviceContentsControl::OnEvent900087()
{
    m_pageState |= StoreStateKnown;
    UpdateSummary(true);
}

void DeviceContentsControl::OnEvent90001F(intptr_t p1)
{
    if (p1 != 0)
    {
        // A non-zero value also counts as a known store state, so this condition does not hold
        // back validation, but browsing is disabled.
        m_pageState |= StoreStateKnown;
        UpdateSummary(true);
        Enable(ITEM_BROWSE, false);
    }
    else
    {
        Enable(ITEM_BROWSE, true);
    }
}

void DeviceContentsControl::OnEvent90001C()
{
    // Holds back validation until OnRefreshCompleted clears the bit.
    m_pageState |= RefreshPending;
}

void DeviceContentsControl::OnEvent900100()
{
    m_pageState |= ValidationAllowed;
    ValidateDeviceContent();
}

void DeviceContentsControl::OnContentListChanging()
{
    // Changes can overlap, so they are counted: after two starts the first end leaves 1 and does
    // nothing, and the second reaches 0 and validates.
    ++m_ContentListChangingCounter;
    m_pageState &= ~ItemsReady;
    UpdateSummary(true);
    if (!m_systemUpdateShown)
        SetStatusText(kValidating);
}

void DeviceContentsControl::OnContentListChanged()
{
    // After a software update these ends are ignored and the counter is left as it stands; the
    // next connect or disconnect resets both.
    if ((m_pageState & SoftwareUpdated) != 0)
        return;
    // An end without a start would take the counter below zero and block validation for good, so
    // it is set back to 0.
    if (!ASSERT_AS(m_ContentListChangingCounter > 0, "m_ContentListChangingCounter > 0"))
    {
        m_ContentListChangingCounter = 0;
        return;
    }
    if (--m_ContentListChangingCounter == 0)
    {
        ValidateDeviceContent();
        UpdateSummary(true);
    }
}

void DeviceContentsControl::OnEvent900081(intptr_t p1)
{
    if (!ASSERT_AS(g_InstallData != nullptr, "g_InstallData"))
        return;
    // Even without a table the bit below is set, so validation does not wait for one.
    if (const auto* table = reinterpret_cast<const REGION_TABLE*>(p1); table != nullptr)
        g_InstallData->SetRegionTable(*table);
    m_pageState |= RegionTableKnown;
    // The table comes from the back end's preparation job, the device's events
    // from its connector: when the table comes last, it is what lets the page validate.
    ValidateDeviceContent();
    UpdateSummary(true);
    Port().StartJob(6);
}

void DeviceContentsControl::OnItemsReady()
{
    if (!ASSERT_AS(g_InstallData != nullptr, "g_InstallData"))
        return;
    g_InstallData->BuildItemModel();
    // The collection is not handed over yet: the model tells again once built.
    if (!g_InstallData->GetItemsReady())
        return;
    // UpdatesAvailable is settled before the redraw, because UpdateSummary chooses between the
    // overview and the update list by it.
    if (!g_InstallData->GetRegions(true).empty())
        m_pageState |= UpdatesAvailable;
    else
        m_pageState &= ~UpdatesAvailable;
    m_pageState |= ItemsReady;
    UpdateSummary(true);
}

void DeviceContentsControl::OnEvent900082(intptr_t p1)
{
    if (!ASSERT_AS(g_InstallData != nullptr, "g_InstallData"))
        return;
    const auto* outlines = reinterpret_cast<const REGION_OUTLINES*>(p1);
    if (outlines == nullptr || m_view == nullptr)
        return;
    // The page owns the hotspots; the map holds them until the next load,
    // which replaces them all, so the old set goes only after the new load.
    auto desc = std::make_unique<MAP_DESC>();
    desc->version = outlines->word;
    desc->maskPath = Port().GetImagePath("worldmap", u"IDB_CHECKNO32");
    desc->picturePath = Port().GetImagePath("worldmap_empty", u"IDB_CHECKNO32");
    for (int state : {0, 1, 6, 2, 5, 3, 4, 7, 8})
        desc->stateColours[state] = RGB(255, 255, 255);
    std::map<int32_t, std::unique_ptr<HOTSPOT>> hotspots;
    for (const auto& [key, outline] : outlines->regions)
    {
        auto hotspot = std::make_unique<HOTSPOT>();
        hotspot->id = int32_t(key);
        hotspot->maskColour = MapColourFromRgb(outline.maskColour);
        // The outline is in degrees and the hotspot in picture pixels; horizontal values are
        // scaled by a constant, while vertical ones go through MapPictureY.
        hotspot->bounds = RECT{outline.left * kMapPixelsPerDegree, MapPictureY(outline.top),
                               outline.right * kMapPixelsPerDegree, MapPictureY(outline.bottom)};
        hotspot->name = g_InstallData->GetRegionName(key);
        hotspot->state = 0;
        hotspot->zoom = 0.8;
        // The description holds plain pointers and the map below owns the hotspots. Moving a
        // unique_ptr does not move its object, so the pointer stays good.
        desc->hotspots.push_back(hotspot.get());
        hotspots[hotspot->id] = std::move(hotspot);
    }
    m_view->LoadMap(desc.get());
    m_hotspots = std::move(hotspots);
    m_mapDesc = std::move(desc);
}

void DeviceContentsControl::OnSpaceCalculated(const ZEVSTATUS&)
{
    if (m_view == nullptr || g_InstallData == nullptr)
        return;
    m_view->HideBusyIndicator();
    // The verdict is worked out afresh from the names of the entries: "Not fit" gives 2 and
    // "Download cache" gives 1. The latter ends the search, so it wins even if "Not fit" came
    // earlier.
    m_noFit = 0;
    std::list<_DRIVESIZEDETAILS> sizes;
    g_InstallData->GetSizes(this, sizes);
    // Without updates there is nothing to install, so the sizes call for no warning.
    if ((m_pageState & UpdatesAvailable) == 0)
        return;
    for (const _DRIVESIZEDETAILS& storage : sizes)
    {
        if (storage.name == u"Download cache")
        {
            m_noFit = 1;
            break;
        }
        if (storage.name == u"Not fit")
            m_noFit = 2;
    }
    if (m_noFit != 0)
    {
        ShowNoFitWarning();
    }
    else
    {
        Show(ITEM_NOFIT_TEXT, false);
        Show(ITEM_NOFIT_PICTURE, false);
        SetInfoText(kMoreInfo);
        SetTextColour(ITEM_INFO_TEXT, Port().GetSkinColor("button_text", kButtonText));
        // With an offer on the page, Install comes back through UpdateSummary only if some region
        // is ticked; with none ticked it stays disabled, as RequestSpaceCalculation left it.
        if (m_installOffered != 0)
        {
            std::vector<LIST_CHECK_STATE> states;
            m_view->GetListCheckStates(GetUIItemID(ITEM_REGION_LIST), &states);
            if (std::any_of(states.begin(), states.end(),
                            [](const LIST_CHECK_STATE& s) { return s.checkState != 0; }))
                UpdateSummary(false);
        }
        else
        {
            UpdateSummary(false);
        }
    }
    // UpdateSummary disables both lists while the page is not ready but does not enable them
    // again; that happens here, once sizes are known.
    Enable(ITEM_REGION_LIST, true);
    Enable(ITEM_PACKAGE_LIST, true);
}

void DeviceContentsControl::OnRightsUpdated(intptr_t p1)
{
    if (p1 != 4)
        return;
    m_pageState &= ~ItemsReady;
    UpdateSummary(true);
}

void DeviceContentsControl::OnInstallDone(const ZEVSTATUS& status)
{
    // The next space calculation then redraws the page without looking for ticked regions.
    if (status.Succeeded())
        m_installOffered = 0;
}

void DeviceContentsControl::OnSoftwareUpdated()
{
    m_pageState |= SoftwareUpdated;
    Port().FireEvent(ZEV_EVENT_POST_UPDATE_STEPS, 0);
}

void DeviceContentsControl::OnWizardClosed()
{
    if (g_InstallData == nullptr)
        return;
    // Once the model has reset its actions, the ticks still shown in the list are written into it
    // again and the sizes calculated anew.
    if (g_InstallData->ResetRegionActions())
    {
        m_wizardClosedRetries = 0;
        ApplyRegionChoices();
        RequestSpaceCalculation();
        return;
    }
    DEVICE_INFO device;
    // The reset did not go through and the device still has pending content, so the event is fired
    // again. Past the limit the firing stops, and the counter stays there until a reset succeeds,
    // nothing is pending or a device connects.
    if (Port().GetDevice(device).Succeeded() && device.pendingContent)
    {
        // Asks again on the next drain, but not for ever.
        if (++m_wizardClosedRetries <= kMaxWizardClosedRetries)
            Port().FireEvent(ZEV_EVENT_WIZARD_CLOSED, 0);
        return;
    }
    m_wizardClosedRetries = 0;
}

void DeviceContentsControl::OnRefreshDeviceContents()
{
    // The completion runs on the back end's thread: it only hands the work
    // to the UI thread, where the page's state lives.
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    struct COMPLETION final : ZEV_COMPLETION_FUNCTOR
    {
        COMPLETION(DeviceContentsControl* page, std::shared_ptr<std::atomic<bool>> alive)
            : mPage(page), mAlive(std::move(alive))
        {
        }
        ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t, uintptr_t) override
        {
            // Copies go into the posted call because the completion itself may be gone by the time
            // it runs. The flag is tested on the UI thread, just before the page is used.
            DeviceContentsControl* page = mPage;
            std::shared_ptr<std::atomic<bool>> alive = mAlive;
            PostUiThreadCall(
                [page, alive]
                {
                    if (*alive)
                        page->OnRefreshCompleted();
                });
            return ZEVSTATUS_SYSTEM_SUCCESS;
        }
        bool IsBoundTo(const void* object) const override { return object == mPage; }
        DeviceContentsControl* mPage;
        std::shared_ptr<std::atomic<bool>> mAlive;
    };
    Port().RefreshDeviceContents(new COMPLETION(this, alive));
}

void DeviceContentsControl::OnRefreshCompleted()
{
    if (g_InstallData == nullptr || !g_InstallData->HasFlaggedLatestItem(false))
        Port().ListDeviceContentFlat();
    // The bit must go before the call below, which returns at once while a refresh is pending.
    m_pageState &= ~RefreshPending;
    ValidateDeviceContent();
}

void DeviceContentsControl::OnRootSwUpdate(intptr_t p1)
{
    auto* request = reinterpret_cast<ROOTSW_UPDATE_REQUEST*>(p1);
    // Without a request the text is still shown, built from mode 0 and space kind 2, but no popup
    // is queued.
    int kind = request != nullptr ? int(request->mode) : 0;
    int spaceKind = request != nullptr ? int(request->spaceKind) : 2;
    if (request != nullptr)
        Port().QueuePopup(ZEV_EVENT_ROOTSW_UPDATE, 12, request);
    // The text builder translates its parts and fills in the file names.
    SetComposedStatusText(Port().GetSystemUpdateText(kind, spaceKind));
    Show(ITEM_STATUS_TEXT, true);
    // From here on validation leaves the status text alone instead of writing its waiting message
    // over it.
    m_systemUpdateShown = true;
    if (m_view != nullptr)
        m_view->HideBusyIndicator();
}

void DeviceContentsControl::OnRootSwDone()
{
    // The result goes into the item that otherwise says there are no new contents, so the update's
    // status text is cleared.
    SetStatusText(u"");
    if (m_view != nullptr)
        m_view->SetItemText(GetUIItemID(ITEM_NO_CONTENTS), Port().GetUpdateFinishedText());
    Show(ITEM_NO_CONTENTS, true);
}

void DeviceContentsControl::OnRootSwPostinstall()
{
    Port().QueuePopup(ZEV_EVENT_ROOTSW_POSTINSTALL, 10, nullptr);
    SetStatusText(u"");
    if (m_view != nullptr)
        m_view->SetItemText(GetUIItemID(ITEM_NO_CONTENTS), Port().GetPostInstallInstruction());
    Show(ITEM_NO_CONTENTS, true);
}

void DeviceContentsControl::OnDetachVolume(intptr_t p1)
{
    // A non-zero value is the delay in milliseconds. Without a view there is no timer to use, so
    // the volume is detached at once.
    if (p1 != 0 && m_view != nullptr)
        m_view->SetTimer(TIMER_DETACH, int(p1));
    else
        Port().DetachDeviceVolume();
}

void DeviceContentsControl::OnLanguageChanged()
{
    CPageControl::OnLanguageChanged();
    if (m_view == nullptr)
        return;
    // Set directly and not through SetInfoText, which would also show the item: a text hidden by
    // the no-fit warning must stay hidden.
    if (!m_infoTextKey.empty())
        m_view->SetItemText(GetUIItemID(ITEM_INFO_TEXT), Port().TranslateText(m_infoTextKey));
    // A composed text keeps its figures; its parts come again with the next fill.
    if (m_statusTextComposed)
        SetComposedStatusText(m_statusTextKey);
    else
        SetStatusText(m_statusTextKey);
    // The warning's text is kept after the warning is hidden, so it is translated again here
    // without being shown.
    if (!m_noFitText.empty())
        m_view->SetItemText(GetUIItemID(ITEM_NOFIT_TEXT), Port().TranslateMultiline(m_noFitText));
}
