/*
 * Runs an install page on which the user picks, row by row or group by group, which version of
 * each item the device is to hold. FillList turns the items of g_InstallData into list rows and
 * records the group names, which the tooltip and group callbacks later look up by row key or group
 * name. Clicks change the choice in g_InstallData first, and the touched rows and group captions
 * are then read back from it. Each fill or change ends in StartSpaceCalculation, which disables
 * Apply until OnSpaceCalculated receives a result that fits. g_InstallData is shared with the rest
 * of the program and may be null, so the entry points test it before the helpers use it.
 */
#include "pages/install/install_advanced_control.h"

#include <chrono>

#include "backend/device_info.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/text/format.h"
#include "install_model/install_data.h"
#include "pages/install/install_details_control.h"
#include "pages/install/install_skin.h"
#include "shell/main_app_control.h"

namespace
{

std::u16string Tr(const char16_t* key)
{
    return CMainAppControl::TranslateText(key);
}
// This overload takes texts known only at run time, such as an item's category, while the one
// above takes literals.
std::u16string Tr(const std::u16string& key)
{
    return CMainAppControl::TranslateText(key);
}
// A version's label is the catalogue's and shown as it is; only the stand-in for none is a text to
// translate.
std::u16string VersionText(const std::u16string& label)
{
    return label.empty() || label == u"Latest" ? Tr(u"Latest") : label;
}

std::u16string Size(int64_t bytes, int flags)
{
    std::u16string out;
    CMainAppControl::FormatSize(out, bytes, flags);
    return out;
}

std::u16string Number(long long value)
{
    // The decimal digits and the minus sign are plain ASCII, so widening them char by char gives
    // correct UTF-16.
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The leading decimal number of a text; 0 without one.
int64_t ParseNumber(const std::u16string& text)
{
    int64_t value = 0;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Reading stops at the first character that is not a digit, so "12ab" gives 12, "-7" gives -7,
    // and "ab" or an empty text gives 0. Leading blanks are not skipped, so " 5" also gives 0.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0');
    return negative ? -value : value;
}

void Fire(ZEVEventType id)
{
    ZEVR_FireEvent(nullptr, id, 0, nullptr);
}

void EnableMainWindow()
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->EnableMainWindow(true);
}

} // namespace

InstallAdvancedControl::InstallAdvancedControl(IView* view) : CPageControl(view) {}

InstallAdvancedControl::~InstallAdvancedControl()
{
    // A result of ours nobody will fetch now would hold the next page's
    // calculation back until it times out.
    if (g_InstallData != nullptr)
    {
        std::list<_DRIVESIZEDETAILS> unused;
        // The request is keyed by this page's pointer, the same one StartSpaceCalculation passed,
        // so the result is fetched under it and dropped.
        g_InstallData->GetSizes(this, unused);
    }
}

bool InstallAdvancedControl::HasConnectedDevice()
{
    // The device details are thrown away; only the success of the call counts.
    DEVICE_INFO device;
    return ZEVR_GetConnectedDevice(device).Succeeded();
}

void InstallAdvancedControl::ShowPackageDetails(uint32_t handle)
{
    ShowPackageDetailsPopup(handle, GetView());
}

// Show, SetText and Invalidate take the page's own item index and translate it to the view's
// control id. Without a view they do nothing, so callers need no test of their own for these
// three.
void InstallAdvancedControl::Show(int item, bool show)
{
    if (IView* view = GetView())
        view->ShowItem(GetUIItemID(item), show);
}

void InstallAdvancedControl::SetText(int item, const std::u16string& text)
{
    if (IView* view = GetView())
        view->SetItemText(GetUIItemID(item), text);
}

void InstallAdvancedControl::Invalidate(int item)
{
    if (IView* view = GetView())
        view->InvalidateItem(GetUIItemID(item));
}

// True when the round mode is 0 or only the system is updated. FillList spells out the same
// condition for its rows, so the two must change together, or a row's status after a click would
// differ from the one it was filled with.
bool InstallAdvancedControl::FirstRound()
{
    return g_InstallData->GetInstallRoundMode() == 0 || g_InstallData->IsSystemUpdateOnly();
}

// --- start and grouping ---------------------------------------------------------

void InstallAdvancedControl::RegisterItemIDs()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    // Pairs the indexes 0 to 18 with the view's control ids. GetUIItemID and GetCtrlItemID
    // translate through these pairs, so a new item needs its index in this list before it can be
    // shown or its command recognised.
    for (int index : {0, 1, 3, 4, 5, 8, 9, 6, 7, 10, 11, 12, 14, 13, 2, 18, 15, 16, 17})
        AddItemIDPair(view->GetControlId(index), index);
}

void InstallAdvancedControl::OnViewCreated()
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    DebugLog({"main", 3, __FILE__}, "InstallAdvanced dialog starts");
    // Fills the list and, with a device connected, already requests the first space calculation.
    // The visibility calls below must come after it, because StartSpaceCalculation shows some of
    // the same items.
    SetGrouping(GROUPING_BY_REGION);
    view->SetMode(0, m_grouping);
    Show(ITEM_INCREMENT_CAPTION, true);
    Show(ITEM_REMAINING_CAPTION, true);
    // The two values stay hidden while their captions are visible; OnSpaceCalculated or the next
    // StartSpaceCalculation shows them again.
    for (int item : {ITEM_INCREMENT, ITEM_REMAINING, ITEM_WARNING, ITEM_ADDITIONAL})
        Show(item, false);
    view->EnableItem(GetUIItemID(ITEM_APPLY), false);
    view->SetItemTextColor(GetUIItemID(ITEM_WARNING), SkinColour("nofit_warning", RGB(255, 0, 0)));
}

// Expects g_InstallData to be set, which both callers check. The model's groups are rebuilt before
// the fill, so that the group ids looked up afterwards belong to the new grouping. The expand
// button goes back to "+" with m_expandNext at 1, even when FillList returns early for lack of a
// device.
void InstallAdvancedControl::SetGrouping(int grouping)
{
    m_grouping = grouping;
    g_InstallData->RefreshGroups(grouping);
    FillList();
    SetText(ITEM_EXPAND, u"+");
    m_expandNext = 1;
}

// Builds the caption an item groups under by name and records it under the row key for
// GetListItemTooltip. A raw name "abc" with the name "Abc" gives "abc - Abc", equal names give the
// name once, and an empty raw name gives "Other items".
std::u16string InstallAdvancedControl::MakeNameGroupLabel(uint32_t key, const INSTALL_ITEM& item)
{
    std::u16string label = item.name;
    if (!item.raw_name.empty() && item.raw_name != item.name)
        label = item.raw_name + u" - " + item.name;
    else if (item.raw_name.empty())
        label = Tr(u"Other items");
    m_nameGroupNames[key] = label;
    return label;
}

// Rebuilds the list from the model. Without a view, model or connected device it leaves the list
// as it was and requests no calculation. Group names for all three groupings are recorded on each
// pass, keyed by row, so the lookups work whichever grouping is active.
void InstallAdvancedControl::FillList()
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr || !HasConnectedDevice())
        return;
    const int list = GetUIItemID(ITEM_LIST);
    view->BeginFillList(list);
    // The items are kept after the fill because OnListGroupButton walks them. They include those
    // the filters below leave out of the list.
    m_items = g_InstallData->GetItems(m_itemsHold);
    const bool multiRound = g_InstallData->IsMultiRoundInstall();
    const int round = g_InstallData->GetInstallRoundMode();
    const bool systemOnly = g_InstallData->IsSystemUpdateOnly();
    const int collect = g_InstallData->GetCollectMode();
    for (INSTALL_ITEM* item : m_items)
    {
        const bool system = item->is_system;
        const bool on = item->current_version != -1;
        // In the second round of a multi-round install the system items are left out, unless the
        // install is for the system only.
        if (multiRound && system && round == 1 && !systemOnly)
            continue;
        // In round 0, or for a system-only install, just system items and items already on the
        // device are listed. An item that is neither, with current_version -1, first appears in a
        // later round.
        if (!((round != 0 && !systemOnly) || system || on))
            continue;

        ADVANCED_ROW row;
        row.statusFrame = GetStatusFrame(item->handle);
        row.icon = CMainAppControl::GetIconTypeIdx(item->content_type);
        row.contentType = item->content_type;
        if (row.icon == -1)
        {
            ASSERT_AS(false, "0");
        }
        else
        {
            row.categoryText = item->category;
            // The rows group under the translated category, while the model knows the untranslated
            // one. This map leads back from one to the other in GetListGroupInfo.
            m_categoryKeys[Tr(item->category)] = item->category;
        }
        row.displayName = item->display_name;
        row.description = item->description;
        int status = g_InstallData->GetItemStatus(item->handle);
        if (round == 0 || systemOnly)
        {
            // Status 2 is shown as 1 in the first round. SendActionState repeats this mapping for
            // later updates.
            if (status == 2)
                status = 1;
            if (!on && !system)
                status = 5;
        }
        row.actionState = uint32_t(status);

        VERSION_DEF current;
        const bool haveCurrent = on && g_InstallData->GetCurrentVersion(item->handle, current);
        if (on)
        {
            if (haveCurrent)
                row.before = VersionText(current.m_label);
            else
                ASSERT_AS(false, "0");
        }
        // An item not on the device counts as size 0, so its change is the full target size. With
        // 300 now and a target of 500 the change is 200; with no target it is -300, which is why
        // the text is formatted with SIZE_NEGATIVE_ALLOWED.
        const int64_t currentSize = haveCurrent ? int64_t(current.m_size) : 0;
        int64_t change = 0;
        VERSION_DEF target;
        if (g_InstallData->GetTargetVersion(item->handle, target))
        {
            row.after = VersionText(target.m_label);
            row.size = Size(int64_t(target.m_size), 0);
            change = int64_t(target.m_size) - currentSize;
        }
        else
        {
            row.after = on ? Tr(u"Remove") : Tr(u"Don't install");
            change = -currentSize;
        }
        row.sizeChange = Size(change, CMainAppControl::SIZE_NEGATIVE_ALLOWED);
        row.key = uint32_t(item->handle);

        bool listable = false;
        for (const VERSION_DEF& version : item->versions)
        {
            // An expired version stands for something to remove only while the device holds it: one
            // the device no longer has (its clean-up deleted it) is neither listed nor offered.
            if (version.m_skip && item->current_version != int32_t(version.m_index))
                continue;
            if (version.m_skip)
            {
                ADVANCED_ROW expired = row;
                // The expired version gets a row of its own beside the item's normal one. The
                // offset keeps the two keys apart, and OnListRowButton uses it to ignore choices
                // made in such a row, whose single option is "Remove".
                expired.key = uint32_t(item->handle) + EXPIRED_ROW_OFFSET;
                expired.isExpiredRow = true;
                expired.statusFrame = 0;
                expired.before = row.before + u"(" + Tr(u"Expired") + u")";
                expired.after = Tr(u"Remove");
                expired.options = {Tr(u"Remove")};
                view->AddListItem(list, &expired);
                m_regionGroupNames[expired.key] = Tr(u"Expired");
                // Called only to record the group name under the expired row's key; the returned
                // label is not needed here.
                MakeNameGroupLabel(expired.key, *item);
                m_categoryGroupNames[expired.key] = Tr(row.categoryText);
                continue;
            }
            listable = true;
            // A version is offered if the device holds it. Others are offered only in collect mode
            // 1, and then in a single-round install, in round 1 when it is not system-only, or in
            // round 0 for system items. So in round 0 of a multi-round install, an installed
            // non-system item with three versions offers just its current one.
            const bool offered = (collect == 1 && (!multiRound || (round == 1 && !systemOnly))) ||
                                 item->current_version == int32_t(version.m_index) ||
                                 (collect == 1 && multiRound && round == 0 && system);
            if (offered)
                row.options.push_back(VersionText(version.m_label));
        }
        // An item with nothing but expired versions gets no normal row, though an expired row may
        // already have been added for it above.
        if (!listable)
            continue;
        if (on)
        {
            if (g_InstallData->IsRemovable(*item))
                row.options.push_back(Tr(u"Remove"));
        }
        else
        {
            row.options.push_back(Tr(u"Don't install"));
        }
        view->AddListItem(list, &row);
        // An item outside every known region groups under "Others" rather than a nameless group.
        // Key 0 is the back end's "no region": it has no name to ask the model for.
        const std::u16string regionName =
            item->region_key != 0 ? g_InstallData->GetRegionName(item->region_key) : std::u16string();
        m_regionGroupNames[row.key] = regionName.empty() ? Tr(u"Others") : regionName;
        // The label is mapped back to the plain name, since FindNameIndex and GetNameGroupLabel
        // take the name and the view hands over only the label.
        if (!item->name.empty())
            m_nameKeys[MakeNameGroupLabel(row.key, *item)] = item->name;
        else
            m_nameGroupNames[row.key] = Tr(u"Others");
        m_categoryGroupNames[row.key] = Tr(row.categoryText);
    }
    view->EndFillList(list);
    view->HideBusyIndicator();
    StartSpaceCalculation();
}

// Chooses the picture frame for a row from the item's chosen action and versions. The tests run
// from special to general and the first match wins, so their order matters: a new install is
// settled before removal, and an unchanged item before upgrades and newer targets. An unknown
// handle gives 0.
uint32_t InstallAdvancedControl::GetStatusFrame(uintptr_t handle)
{
    INSTALL_ITEM* item = g_InstallData->FindItem(handle);
    if (item == nullptr)
        return 0;
    const bool on = item->current_version != -1;
    if (CInstallData::IsNewInstall(*item))
        return CInstallData::IsTargetLatest(*item) ? 1 : 5;
    if (item->action == INSTALL_ACTION_REMOVE)
        return on ? 0 : 6;
    if (CInstallData::IsUnchanged(*item))
    {
        if (!CInstallData::IsUpdatable(*item))
            return 2;
        // An unchanged item with an update available shows 4 only outside the first round. In the
        // first round it shows 2 when it is on the device, as an item without an update does, and
        // 6 when it is not.
        if (FirstRound())
            return on ? 2 : 6;
        return 4;
    }
    if (CInstallData::IsTargetUpgrade(*item))
        return CInstallData::IsUpdatable(*item) ? 5 : 2;
    if (g_InstallData->IsTargetNewer(handle))
        return 3;
    ASSERT_AS(false, "0");
    return 0;
}

// --- row updates --------------------------------------------------------------

void InstallAdvancedControl::SendStatusFrame(uintptr_t handle)
{
    // The status goes out unmapped in this update. The callers send SendActionState right after
    // it, whose update carries the status with 2 turned into 1 in the first round.
    ROW_STATE_UPDATE update{uint32_t(handle), 3, GetStatusFrame(handle),
                            uint32_t(g_InstallData->GetItemStatus(handle))};
    GetView()->SetData(1, &update);
}

void InstallAdvancedControl::SendActionState(uintptr_t handle)
{
    int status = g_InstallData->GetItemStatus(handle);
    if (status == 2 && FirstRound())
        status = 1;
    ROW_STATE_UPDATE update{uint32_t(handle), 4, 0, uint32_t(status)};
    GetView()->SetData(1, &update);
}

void InstallAdvancedControl::RefreshItemSizes(uintptr_t handle)
{
    const int64_t target = int64_t(g_InstallData->GetTargetSize(handle));
    VERSION_DEF current;
    const int64_t currentSize =
        g_InstallData->GetCurrentVersion(handle, current) ? int64_t(current.m_size) : 0;
    std::u16string size;
    std::u16string change;
    // Both texts stay empty when there is neither a target nor a current version with a size, so
    // the row shows blanks instead of zeros. A removal still shows its negative change, because
    // the current size is not 0.
    if (target != 0 || currentSize != 0)
    {
        size = Size(target, 0);
        change = Size(target - currentSize, CMainAppControl::SIZE_NEGATIVE_ALLOWED);
    }
    const int list = GetUIItemID(ITEM_LIST);
    GetView()->SetListItemText(list, uint32_t(handle), 5, size);
    GetView()->SetListItemText(list, uint32_t(handle), 6, change);
}

// Brings a row and the header of its group in line with the model after a single item changed. The
// header is included because one item's new choice can change what the group's button should say.
// The version label is not touched here: OnListNotify sets it before calling, and OnListRowButton
// got it from the row itself.
void InstallAdvancedControl::RefreshItemRow(uintptr_t handle)
{
    IView* view = GetView();
    INSTALL_ITEM* item = g_InstallData->FindItem(handle);
    if (view == nullptr || item == nullptr)
        return;
    int group = 0;
    std::u16string caption;
    switch (m_grouping)
    {
    case GROUPING_BY_REGION:
        // The group ids used here must be of the same kind as those GetListGroupInfo hands out:
        // the region key, the name index or the category index.
        group = g_InstallData->GetItemRegionKey(handle);
        caption = g_InstallData->GetRegionLabel(uint32_t(group));
        break;
    case GROUPING_BY_NAME:
        group = g_InstallData->FindNameIndex(item->name);
        caption = g_InstallData->GetNameGroupLabel(item->name);
        break;
    case GROUPING_BY_CATEGORY:
        group = g_InstallData->FindCategoryIndex(item->category);
        caption = g_InstallData->GetCategoryGroupLabel(item->category);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
    const int list = GetUIItemID(ITEM_LIST);
    view->SetListGroupText(list, group, caption);
    view->SetListGroupData(list, group, intptr_t(GetGroupColour(caption)));
    SendStatusFrame(handle);
    SendActionState(handle);
    RefreshItemSizes(handle);
    StartSpaceCalculation();
}

// The captions are compared in translated form, so the colour depends on the text shown. A caption
// matching none of these, an empty one included, gives COLORREF(-1).
COLORREF InstallAdvancedControl::GetGroupColour(const std::u16string& caption)
{
    // "Don't install" is a neutral choice: it keeps no background, as on the wizard, rather than the
    // removal's colour.
    if (caption == Tr(u"Remove"))
        return SkinColour("mapcolor_remove", RGB(201, 201, 201));
    if (caption == Tr(u"Upgrade") || caption == Tr(u"Update system") || caption == Tr(u"Install"))
        return SkinColour("mapcolor_latest", RGB(110, 175, 75));
    if (caption == Tr(u"Keep") || caption == Tr(u"Keep it as it is"))
        return SkinColour("mapcolor_keep", RGB(225, 228, 131));
    if (caption == Tr(u"Expired"))
        return SkinColour("mapcolor_expired", RGB(201, 201, 201));
    return COLORREF(-1);
}

// --- commands -------------------------------------------------------------------

void InstallAdvancedControl::OnCommand(int itemId, int code)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    const int index = GetCtrlItemID(itemId);
    switch (index)
    {
    case ITEM_CANCEL:
        // OnListNotify holds this flag while the package details popup is up, so Cancel cannot end
        // the view beneath it.
        if (m_detailsPopupOpen)
            return;
        g_InstallData->SetInstallRoundMode(g_InstallData->GetInstallRoundMode());
        // Cancelling round 0 of a multi-round install leads to the software update page; in other
        // cases the wizard is reported closed.
        Fire(g_InstallData->IsMultiRoundInstall() && g_InstallData->GetInstallRoundMode() == 0
                 ? ZEV_EVENT_SHOW_SWUPDATE_PAGE
                 : ZEV_EVENT_WIZARD_CLOSED);
        view->EndView(0);
        EnableMainWindow();
        break;
    case ITEM_APPLY:
        // When the confirmation is refused, nothing is fired and the page stays open with its
        // choices kept.
        if (g_InstallData->ConfirmDeleteMode())
        {
            Fire(ZEV_EVENT_START_INSTALL);
            view->EndView(1);
            EnableMainWindow();
        }
        break;
    case ITEM_EXPAND:
        // m_expandNext says what the next press does, and the button text follows it: at 1 the
        // groups open and the text turns to "-", and the next press closes them and restores "+".
        view->ExpandListItems(GetUIItemID(ITEM_LIST), m_expandNext != 0);
        SetText(ITEM_EXPAND, m_expandNext ? u"-" : u"+");
        m_expandNext = !m_expandNext;
        break;
    case ITEM_BY_COUNTRY:
    case ITEM_BY_TYPE:
    case ITEM_BY_REGION:
        // The three grouping buttons share this branch because the new grouping arrives in code,
        // not in the item's index.
        SetGrouping(code);
        break;
    case ITEM_CLOSE_DETAILS:
        view->StartSlideClose(0);
        break;
    default:
        break;
    }
}

// --- cells --------------------------------------------------------------------

int InstallAdvancedControl::OnListNotify(int listId, int, uintptr_t cellData, uint32_t itemData)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return 0;
    // The callback cells pass the row's data, then their kind.
    const uint32_t key = uint32_t(cellData);
    const int kind = int(itemData);
    if (listId == GetUIItemID(ITEM_LIST))
    {
        INSTALL_ITEM* item = g_InstallData->FindItem(key);
        if (item == nullptr)
            return 0;
        if (kind == 4)
        {
            // The model moves to the next action first; the label and the row are then read from
            // it. In the other order the row would show the previous choice.
            g_InstallData->CycleItemAction(key);
            view->SetListItemText(listId, key, 4, g_InstallData->GetItemVersionLabel(key));
            RefreshItemRow(key);
        }
        else if (kind == 2)
        {
            ShowVersionDetails(*item);
        }
    }
    else if (listId == GetUIItemID(ITEM_DETAILS))
    {
        // The key is the software key that ShowVersionDetails stored as the row's data, not an
        // item handle.
        m_detailsPopupOpen = true;
        ShowPackageDetails(key);
        m_detailsPopupOpen = false;
    }
    return 0;
}

void InstallAdvancedControl::ShowVersionDetails(const INSTALL_ITEM& item)
{
    IView* view = GetView();
    const int details = GetUIItemID(ITEM_DETAILS);
    view->BeginFillList(details);
    // Adds one row per right, so a version without rights does not appear. Deal types and package
    // names are parallel to the rights and are walked in step with them, starting afresh for each
    // version; where one of those lists is shorter, its cell stays empty.
    for (const VERSION_DEF& version : item.versions)
    {
        auto deal = version.dealTypes.begin();
        auto package = version.packageNames.begin();
        size_t i = 0;
        for (const RIGHT_INFO& right : version.rights)
        {
            ASSERT_AS(i < version.dealTypes.size(), "i<ver.dealTypes.size()");
            ASSERT_AS(i < version.packageNames.size(), "i<ver.packageNames.size()");
            VERSION_DETAIL_ROW row;
            row.version = version.m_label;
            row.expiration = FormatExpiration(right);
            row.right = deal != version.dealTypes.end() ? *deal++ : std::u16string();
            row.package = package != version.packageNames.end() ? *package++ : std::u16string();
            row.data = version.m_softwareKey;
            view->AddListItem(details, &row);
            ++i;
        }
    }
    view->EndFillList(details);
    std::u16string caption =
        FormatToStd(CMainAppControl::TranslateText(u"Version details for %s:"), item.display_name.c_str());
    if (caption.size() > 199)
        caption.resize(199);
    SetText(ITEM_DETAILS_CAPTION, caption);
    view->StartSlideOpen(0);
}

void InstallAdvancedControl::OnListRowButton(int, uint32_t itemData, std::u16string text)
{
    // Keys from EXPIRED_ROW_OFFSET upward belong to expired rows, whose one option leaves nothing
    // to choose.
    if (g_InstallData == nullptr || itemData >= EXPIRED_ROW_OFFSET || !HasConnectedDevice())
        return;
    g_InstallData->SetItemVersionByLabel(itemData, text);
    RefreshItemRow(itemData);
}

// Cycles the action of a whole group and then refreshes its members. The model is changed first
// and returns the group's new caption; the members are found by comparing the item's own region,
// name or category. The space calculation is started once at the end instead of per item, as
// calling RefreshItemRow in the loop would do.
void InstallAdvancedControl::OnListGroupButton(int, int groupId, std::u16string)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    std::u16string caption;
    std::function<bool(const INSTALL_ITEM&)> inGroup;
    switch (m_grouping)
    {
    case GROUPING_BY_REGION:
        caption = g_InstallData->CycleRegionAction(uint32_t(groupId), true, false);
        inGroup = [groupId](const INSTALL_ITEM& item) { return item.region_key == uint32_t(groupId); };
        break;
    case GROUPING_BY_NAME:
    {
        caption = g_InstallData->CycleNameGroup(groupId);
        const std::u16string name = g_InstallData->GetNameAt(groupId);
        // The name is captured by value because the test runs after this block, and the local
        // name, has ended.
        inGroup = [name](const INSTALL_ITEM& item) { return item.name == name; };
        break;
    }
    case GROUPING_BY_CATEGORY:
    {
        caption = g_InstallData->CycleCategoryGroup(groupId);
        const std::u16string category = g_InstallData->GetCategoryAt(groupId);
        inGroup = [category](const INSTALL_ITEM& item) { return item.category == category; };
        break;
    }
    default:
        return;
    }
    const int list = GetUIItemID(ITEM_LIST);
    for (INSTALL_ITEM* item : m_items)
    {
        if (!inGroup(*item))
            continue;
        view->SetListItemText(list, uint32_t(item->handle), 4,
                              g_InstallData->GetItemVersionLabel(item->handle));
        SendStatusFrame(item->handle);
        SendActionState(item->handle);
        RefreshItemSizes(item->handle);
    }
    view->SetListGroupText(list, groupId, caption);
    view->SetListGroupData(list, groupId, intptr_t(GetGroupColour(caption)));
    StartSpaceCalculation();
}

std::u16string InstallAdvancedControl::GetListItemTooltip(int, uint32_t itemData, int* extra)
{
    // The value is set even when the row is unknown and "Unknown" is returned.
    if (extra != nullptr)
        *extra = 150;
    const std::map<uint32_t, std::u16string>& names = m_grouping == GROUPING_BY_REGION ? m_regionGroupNames
                                                      : m_grouping == GROUPING_BY_NAME ? m_nameGroupNames
                                                                                       : m_categoryGroupNames;
    auto it = names.find(itemData);
    return it != names.end() ? it->second : Tr(u"Unknown");
}

// Leads from a group name shown in the list back to the id and caption its button needs. With the
// name grouping, "abc - Abc" is found in m_nameKeys as "Abc", which then gives the index and
// label. It returns false for groups without a button, the expired one among them. The output
// pointers may be null, and the colour is set to -1 before the first return so that it is defined
// on failure too.
bool InstallAdvancedControl::GetListGroupInfo(int, std::u16string groupName, std::u16string* caption,
                                              int* groupId, std::vector<std::u16string>*, COLORREF* colour)
{
    if (colour != nullptr)
        *colour = COLORREF(-1);
    if (g_InstallData == nullptr || groupName == Tr(u"Expired"))
        return false;
    int id = 0;
    std::u16string text;
    switch (m_grouping)
    {
    case GROUPING_BY_NAME:
    {
        auto it = m_nameKeys.find(groupName);
        const std::u16string name = it != m_nameKeys.end() ? it->second : std::u16string();
        id = g_InstallData->FindNameIndex(name);
        text = g_InstallData->GetNameGroupLabel(name);
        break;
    }
    case GROUPING_BY_CATEGORY:
    {
        // The rows group under the category text itself; a translated name is
        // looked up as the fill recorded it.
        auto it = m_categoryKeys.find(groupName);
        const std::u16string category = it != m_categoryKeys.end() ? it->second : groupName;
        id = g_InstallData->FindCategoryIndex(category);
        text = g_InstallData->GetCategoryGroupLabel(category);
        break;
    }
    default:
        id = g_InstallData->FindRegionKeyByName(groupName);
        text = g_InstallData->GetRegionLabel(uint32_t(id));
        break;
    }
    // A group without a label (no region, name or category behind it) gets no button at all.
    if (text.empty())
        return false;
    if (groupId != nullptr)
        *groupId = id;
    if (caption != nullptr)
        *caption = text;
    if (colour != nullptr)
        *colour = GetGroupColour(text);
    return true;
}

// --- space --------------------------------------------------------------------

void InstallAdvancedControl::StartSpaceCalculation()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    for (int item : {ITEM_INCREMENT_CAPTION, ITEM_REMAINING_CAPTION, ITEM_INCREMENT, ITEM_REMAINING})
        Show(item, true);
    Show(ITEM_WARNING, false);
    SetText(ITEM_INCREMENT, Tr(u"Calculating..."));
    SetText(ITEM_REMAINING, Tr(u"Calculating..."));
    for (int item :
         {ITEM_INCREMENT_CAPTION, ITEM_REMAINING_CAPTION, ITEM_INCREMENT, ITEM_REMAINING, ITEM_WARNING})
        Invalidate(item);
    // Apply is disabled before the request, so an install cannot start from this page on sizes
    // that belong to an earlier choice.
    view->EnableItem(GetUIItemID(ITEM_APPLY), false);
    g_InstallData->RequestSpaceCalculation(this);
}

// Fetches the sizes requested by this page and shows either the totals or a warning. Two entry
// names are signals and not drives: "Download cache" means the computer lacks space and "Not fit"
// means the device does.
void InstallAdvancedControl::OnSpaceCalculated(const ZEVSTATUS&)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    std::list<_DRIVESIZEDETAILS> sizes;
    g_InstallData->GetSizes(this, sizes);
    // Hides the additional-space line left from an earlier result; the loop shows it again if
    // needed.
    ShowAdditionalSpace(0, false);
    int64_t remaining = 0;
    int64_t increment = 0;
    enum
    {
        FITS,
        FOLDER_FULL,
        DEVICE_FULL
    } result = FITS;
    for (const _DRIVESIZEDETAILS& d : sizes)
    {
        if (d.name == u"Download cache")
        {
            result = FOLDER_FULL;
            // The shortage arrives as a negative remaining space, so -500 is shown as 500
            // required. Leaving the loop here lets this case win over a "Not fit" entry seen
            // earlier.
            ShowAdditionalSpace(-d.m_remainingSpaceAfterInstall, true);
            break;
        }
        if (d.name == u"Not fit")
        {
            result = DEVICE_FULL;
            ShowAdditionalSpace(d.m_addedSize, false);
            continue;
        }
        remaining += d.m_remainingSpaceAfterInstall;
        increment += d.m_addedSize;
    }
    if (result != FITS)
    {
        std::u16string text;
        if (result == FOLDER_FULL)
        {
            text = Tr(u"You don't have enough free space on your hard drive to download all the selected "
                      u"contents to the computer. Please either delete unused files from your hard drive to "
                      u"free up some more space on it, or select fewer items to install.");
        }
        else
        {
            text =
                Tr(u"You don't have enough free space on your device to install all the selected contents. "
                   u"Please either delete unused files from your device to free up some more space on it, "
                   u"or select fewer items to install.");
            if (g_InstallData->HasSdCardSupport())
                text +=
                    u"\n" + Tr(u"Or expand the capacity of your device by <a href=%LNK_INSERTSD%>inserting "
                               u"an sd card.</a>");
        }
        SetText(ITEM_WARNING, text);
        Show(ITEM_WARNING, true);
        // The totals are hidden together with their captions, as the sums are not meaningful when
        // the selection does not fit.
        for (int item : {ITEM_INCREMENT_CAPTION, ITEM_REMAINING_CAPTION, ITEM_INCREMENT, ITEM_REMAINING})
            Show(item, false);
        view->EnableItem(GetUIItemID(ITEM_APPLY), false);
        Invalidate(ITEM_WARNING);
        return;
    }
    Show(ITEM_WARNING, false);
    for (int item : {ITEM_INCREMENT_CAPTION, ITEM_REMAINING_CAPTION, ITEM_INCREMENT, ITEM_REMAINING})
        Show(item, true);
    const int flags = CMainAppControl::SIZE_NEGATIVE_ALLOWED | CMainAppControl::SIZE_LONG_UNITS;
    SetText(ITEM_INCREMENT, Size(increment, flags));
    // A sum of exactly -1 is treated as unknown and shown as "N/A"; other negative values are
    // formatted as sizes.
    SetText(ITEM_REMAINING, remaining == -1 ? std::u16string(u"N/A") : Size(remaining, flags));
    Invalidate(ITEM_INCREMENT);
    Invalidate(ITEM_REMAINING);
    UpdateApplyButton();
}

void InstallAdvancedControl::ShowAdditionalSpace(int64_t size, bool workingFolder)
{
    // Size 0 is the request to hide the line, as OnSpaceCalculated does before reading each
    // result.
    if (size == 0)
    {
        Show(ITEM_ADDITIONAL, false);
        return;
    }
    std::u16string text =
        FormatToStd(CMainAppControl::TranslateText(
                        workingFolder ? u"Additional space required in your working directory: %s"
                                      : u"Additional space required: %s"),
                    Size(size, CMainAppControl::SIZE_NEGATIVE_ALLOWED).c_str());
    if (text.size() > 259)
        text.resize(259);
    SetText(ITEM_ADDITIONAL, text);
    Show(ITEM_ADDITIONAL, true);
    Invalidate(ITEM_ADDITIONAL);
}

void InstallAdvancedControl::UpdateApplyButton()
{
    // Reached only after a result that fits, so Apply needs both enough space and something to do.
    if (IView* view = GetView())
        view->EnableItem(GetUIItemID(ITEM_APPLY), !g_InstallData->NothingToDo());
}

// --- events -------------------------------------------------------------------

void InstallAdvancedControl::OnUserLoggedIn(intptr_t)
{
    if (IView* view = GetView())
        view->EndFillList(GetUIItemID(ITEM_LIST));
}

// Ends the view with the same code as Apply but fires no event. The main window is enabled even
// when the view is already gone, since it would otherwise stay disabled.
void InstallAdvancedControl::OnDeviceDisconnected()
{
    if (IView* view = GetView())
        view->EndView(1);
    EnableMainWindow();
}

// --- expiration -------------------------------------------------------------------

std::u16string InstallAdvancedControl::FormatExpiration(const RIGHT_INFO& right) const
{
    // m_clock, when set, replaces the system clock, so the remaining time can be computed for a
    // chosen moment.
    const int64_t now = m_clock ? m_clock()
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
    return FormatExpiration(right, now);
}

std::u16string InstallAdvancedControl::FormatExpiration(const RIGHT_INFO& right, int64_t now)
{
    // The back end gives the second end time as a decimal text.
    const int64_t t = right.expiry != 0 ? right.expiry : ParseNumber(right.altExpiry);
    // No text is shown without an end time, nor for end times from this limit upward.
    if (t == 0 || t >= 1893452401)
        return std::u16string();
    constexpr int64_t kTicks = 10000000;
    constexpr int64_t kEpoch1601 = 116444736000000000;
    // Both times are put on the 100-nanosecond scale counted from 1601, so the shared offset
    // cancels out in the difference. An end equal to the current time is not yet expired and reads
    // as 0 minutes left.
    const int64_t end = t * kTicks + kEpoch1601;
    const int64_t current = now * kTicks + kEpoch1601;
    if (end < current)
        return right.expiryText + u" (" + Tr(u"expired") + u")";
    // The difference read as a date since 1601-01-01 00:00.
    const time_t asUnix = time_t((end - current) / kTicks - 11644473600LL);
    std::tm date{};
    if (gmtime_r(&asUnix, &date) == nullptr)
        return std::u16string();
    const int years = date.tm_year + 1900 - 1601;
    const int months = date.tm_mon;
    // The day of the month starts at 1, while tm_mon already starts at 0, so only the day needs
    // the correction.
    const int days = date.tm_mday - 1;
    const int hours = date.tm_hour;
    const int minutes = date.tm_min;
    std::u16string middle;
    if (years > 0 && months == 0)
        middle = Number(years) + u" " + Tr(u"years left");
    else if (years > 0)
        middle = Number(years) + u" " + Tr(u"years") + u" " + Number(months) + u" " + Tr(u"months left");
    else if (months > 0 && days == 0)
        middle = Number(months) + u" " + Tr(u"months left");
    else if (months > 0)
        middle = Number(months) + u" " + Tr(u"months") + u" " + Number(days) + u" " + Tr(u"days left");
    else if (days > 0)
        middle = Number(int(days + hours / 24.0 + 0.5)) + u" " + Tr(u"days left");
    else if (hours > 0)
        middle = Number(hours) + u":" + Number(minutes) + u" " + Tr(u"hours left");
    else
        middle = Number(minutes) + u" " + Tr(u"minutes left");
    return right.expiryText + u"(" + middle + u")";
}
