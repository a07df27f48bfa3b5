/*
 * Lets the user choose per region what to install, update or remove, in a list and on a world map,
 * and shows whether the choice fits. OnViewCreated builds the map and starts a timer; its tick
 * starts a worker that asks for the device and then posts the list filling to the UI thread. A
 * choice is stored in g_InstallData, the map follows, and a space calculation is requested whose
 * result arrives in OnSpaceCalculated and decides whether Apply is enabled. The last functions
 * store the map's hotspot rectangles in the settings as little-endian bytes.
 */
#include "pages/install/install_more_control.h"

#include <cstring>

#include "backend/device_info.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/text/format.h"
#include "install_model/install_data.h"
#include "install_model/install_size_info.h"
#include "pages/install/install_skin.h"
#include "pages/install_progress/space_info_bar.h"
#include "shell/main_app_control.h"

InstallMoreControl* g_pInstallMoreControl = nullptr;

namespace
{

const char16_t* const kDefaultInfo = u"Please specify the regions to install, update or delete from your "
                                     u"device. You can fine tune the coverage in Advanced mode only.";

std::u16string Tr(const char16_t* key)
{
    return CMainAppControl::TranslateText(key);
}

// Writes the lowest byte first whatever the machine's byte order: 0x01020304 goes out as 04 03 02
// 01.
void PutLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t GetLe32(const uint8_t* data)
{
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

// A flag of the configuration; the store holds "1" and "0" as whole numbers,
// which a plain bool read would take for false, and a value that is none of
// the two keeps the default.
bool ConfigFlag(const char* section, const char* key, bool def)
{
    RkVariant fallback;
    fallback.SetBool(def);
    const RkVariant value = ZEVR_GetConfigData(section, key, fallback);
    switch (value.GetType())
    {
    case RK_TYPE_INT:
        return value.AsInt() != 0;
    case RK_TYPE_BOOL:
        return value.AsBool();
    default:
        return def; // no value at all, or one of another type
    }
}

// The settings key with "imagemap" below it; the settings path ends in a
// separator already, which must not become an empty key name.
std::u16string HotspotKey()
{
    std::u16string key = CMainAppControl::GetSettingsKey();
    // Strips every trailing separator, so "a\b\\" leads to "a\b\imagemap"; a path of nothing but
    // separators leads to plain "imagemap" without a leading one.
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    return key.empty() ? std::u16string(u"imagemap") : key + u"\\imagemap";
}

} // namespace

InstallMoreControl::InstallMoreControl(IView* view, int mode) : CPageControl(view)
{
    g_pInstallMoreControl = this;
    if (g_InstallData != nullptr)
        g_InstallData->SetCollectMode(mode);
}

InstallMoreControl::~InstallMoreControl()
{
    // The flag goes down before the join. The worker uses this page, so it must have ended before
    // the members are destroyed, and a FillRegionList call it has posted but that has not run yet
    // then finds the flag false or the pointer expired and does nothing.
    m_alive->store(false);
    JoinSetUp();
    // A result of ours nobody will fetch now would hold the next page's
    // calculation back until it times out.
    if (g_InstallData != nullptr)
    {
        std::list<_DRIVESIZEDETAILS> unused;
        g_InstallData->GetSizes(this, unused);
    }
    // A page created later has already put itself into the global pointer, so only a pointer that
    // is still ours is cleared.
    if (g_pInstallMoreControl == this)
        g_pInstallMoreControl = nullptr;
}

void InstallMoreControl::JoinSetUp()
{
    std::thread worker;
    {
        // The thread object is moved out under the lock and joined after its release, so a slow
        // device query does not keep m_setupLock held. The moved-from member is no longer
        // joinable, which makes a second call harmless.
        std::lock_guard<std::mutex> lock(m_setupLock);
        worker = std::move(m_setupThread);
    }
    if (worker.joinable())
        worker.join();
}

bool InstallMoreControl::ReadConnectedDevice(int32_t* kind)
{
    DEVICE_INFO device;
    // On failure kind keeps the caller's value. A null kind turns the call into a plain test for a
    // connected device.
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return false;
    if (kind != nullptr)
        *kind = device.kind;
    return true;
}

// --- item helpers -------------------------------------------------------------

void InstallMoreControl::Show(int item, bool show)
{
    // This and the next helpers take the page's item numbers and translate them to control ids, so
    // the rest of the page can work in item numbers; without a view they do nothing.
    if (IView* view = GetView())
        view->ShowItem(GetUIItemID(item), show);
}

void InstallMoreControl::Enable(int item, bool enable)
{
    if (IView* view = GetView())
        view->EnableItem(GetUIItemID(item), enable);
}

void InstallMoreControl::SetText(int item, const std::u16string& text)
{
    if (IView* view = GetView())
        view->SetItemText(GetUIItemID(item), text);
}

void InstallMoreControl::Invalidate(int item)
{
    if (IView* view = GetView())
        view->InvalidateItem(GetUIItemID(item));
}

void InstallMoreControl::Fire(ZEVEventType id)
{
    ZEVR_FireEvent(nullptr, id, 0, nullptr);
}

// --- start --------------------------------------------------------------------

void InstallMoreControl::RegisterItemIDs()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    // Each item the page addresses needs its pair here, because GetUIItemID and GetCtrlItemID
    // translate between these numbers and the view's control ids.
    for (int index : {3, 0, 6, 5, 1, 2, 9, 13, 11, 12, 8, 19, 15, 16, 17, 18, 20, 21})
        AddItemIDPair(view->GetControlId(index), index);
}

void InstallMoreControl::OnViewCreated()
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    DebugLog({"main", 3, __FILE__}, "InstallMore dialog starts");
    Show(ITEM_HIDDEN, false);
    Show(ITEM_USED_CAPTION, true);
    Show(ITEM_SIZE, false);
    Show(ITEM_WARNING, false);
    Show(ITEM_ADDITIONAL, false);
    Show(ITEM_COUNTRIES, false);
    Show(ITEM_UPGRADE_ALL, false);
    if (ConfigFlag("design", "install_showadvanced", true))
    {
        // Disabled until FillRegionList has filled the list, which enables it again.
        Enable(ITEM_ADVANCED, false);
        int32_t kind = 0;
        const bool read = ReadConnectedDevice(&kind);
        // A device that cannot be read leaves the button visible; one that was read shows it only
        // for kind 2.
        Show(ITEM_ADVANCED, !read || kind == 2);
    }
    else
    {
        Show(ITEM_ADVANCED, false);
    }
    // Stays off until a space result shows that the choice fits; UpdateButtons then enables it if
    // there is something to do.
    Enable(ITEM_APPLY, false);
    SetUpWorldMap(g_InstallData->GetRegionDefinitions());
    // The handler of TIMER_START waits for this flag and for m_mapReady, which SetUpWorldMap has
    // set just before.
    m_initDone = 1;
    view->SetTimer(TIMER_START, 100);
    SetText(ITEM_INFO, Tr(kDefaultInfo));
    view->SetTitleText(g_InstallData->IsMaintenanceMode() ? Tr(u"Device maintenance")
                                                          : Tr(u"Device vellicor"));
    view->SetItemTextColor(GetUIItemID(ITEM_WARNING), SkinColour("nofit_warning", RGB(255, 0, 0)));
}

void InstallMoreControl::SetUpWorldMap(const REGION_OUTLINES* definitions)
{
    // The description holds bare pointers to the hotspots owned by m_hotspots, so it is emptied
    // before they are freed.
    m_mapDesc = MAP_DESC();
    m_hotspots.clear();
    const char16_t* fallback = u"IDB_CHECKNO32";
    m_mapDesc.maskPath = SkinImagePath("worldmap", fallback);
    m_mapDesc.picturePath = SkinImagePath("worldmap_empty", fallback);
    // The nine codes 0 to 8 are the same ones for which ShowRegionInfo has sentences.
    for (int state : {0, 1, 5, 6, 3, 2, 4, 7, 8})
        m_mapDesc.stateColours[state] = RGB(255, 255, 255);
    // Without definitions the map simply has no hotspots; m_mapReady is still set below, so the
    // start does not hang on them.
    if (definitions != nullptr)
    {
        m_mapDesc.version = definitions->word;
        for (const auto& [key, def] : definitions->regions)
        {
            auto hotspot = std::make_unique<HOTSPOT>();
            hotspot->id = int32_t(key);
            hotspot->name = g_InstallData->GetRegionName(key);
            // The outlines come in degrees and RGB order; the map's picture has its own scale.
            hotspot->maskColour = MapColourFromRgb(def.maskColour);
            hotspot->bounds = RECT{def.left * kMapPixelsPerDegree, MapPictureY(def.top),
                                   def.right * kMapPixelsPerDegree, MapPictureY(def.bottom)};
            // The zoom OnMapClick compares with the map's current one: below 0.8 the click zooms
            // in to the region, otherwise it goes back out.
            hotspot->zoom = 0.8;
            hotspot->state = g_InstallData->GetActionCode(g_InstallData->GetRegionLabel(key));
            // The bare pointer stays valid after the move in the next statement, because moving a
            // unique_ptr leaves the HOTSPOT where it is.
            m_mapDesc.hotspots.push_back(hotspot.get());
            m_hotspots[key] = std::move(hotspot);
        }
    }
    if (IView* view = GetView())
        view->LoadMap(&m_mapDesc);
    m_mapReady = 1;
}

void InstallMoreControl::OnTimer(int timerId)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    switch (timerId)
    {
    case TIMER_START:
        ASSERT_AS(g_InstallData->GetItemsReady(), "g_InstallData->GetItemsReady()");
        // While the map or the rest of OnViewCreated is not finished, the timer is left running
        // and a later tick tries again.
        if (m_initDone && m_mapReady && !m_setupDone)
        {
            StartSetUp();
            view->ShowBusyIndicator();
            view->KillTimer(TIMER_START);
        }
        break;
    // Set once by FillRegionList: the rows get their texts and colours, the map its states, and
    // the first space calculation starts without delay.
    case TIMER_REFRESH:
        RefreshAllRows();
        RequestSpace(true);
        view->KillTimer(TIMER_REFRESH);
        break;
    case TIMER_SPACE:
        // Killed before the request, so one pause in the clicking leads to one calculation.
        view->KillTimer(TIMER_SPACE);
        RequestSpace(true);
        break;
    default:
        break;
    }
}

// The worker only asks for the device, which may take a while; the list is
// filled on the UI thread, where the model's choices and the view live.
void InstallMoreControl::StartSetUp()
{
    std::lock_guard<std::mutex> lock(m_setupLock);
    // A worker on its way, or a posted filling that has not run yet, makes a second start
    // pointless; the flag falls only at the end of FillRegionList.
    if (m_setupRunning)
        return;
    m_setupRunning = true;
    // A worker that ended earlier is done: its thread object goes first.
    if (m_setupThread.joinable())
        m_setupThread.join();
    // The worker and the posted call hold the flag weakly, so they can tell that the page is gone
    // without touching its members.
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    m_setupThread = std::thread(
        [this, alive]
        {
            if (!ReadConnectedDevice(nullptr))
                return; // nothing to show; a disconnect ends the page
            PostUiThreadCall(
                [this, alive]
                {
                    // Checked when the call runs, not when it is posted, because the page may have
                    // been destroyed while the call waited in the queue.
                    std::shared_ptr<std::atomic<bool>> live = alive.lock();
                    if (live && live->load())
                        FillRegionList();
                });
        });
}

void InstallMoreControl::FillRegionList()
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    const int list = GetUIItemID(ITEM_REGIONS);
    view->BeginFillList(list);
    // The groups are refreshed before the regions, items and sizes are read from the model below.
    g_InstallData->RefreshGroups(2);
    std::vector<REGION_GROUP*> regions = g_InstallData->GetRegions(false);
    // Kept beyond the filling: ShowRegionDetails later searches these items by region key and the
    // tooltip by handle.
    m_items = g_InstallData->GetItems(m_itemsHold);
    // The content size the device starts from; OnSpaceCalculated adds the planned changes to it.
    m_reservedSize = g_InstallData->GetReservedSize();
    const bool multiRound = g_InstallData->IsMultiRoundInstall();
    const int round = g_InstallData->GetInstallRoundMode();
    const bool systemOnly = g_InstallData->IsSystemUpdateOnly();
    for (REGION_GROUP* region : regions)
    {
        const int state = region->m_state;
        // A single-round install lists every region. With several rounds, round 1 leaves out the
        // SYSTEM regions and round 0 those not on the device. A system-only update also lets in
        // whatever is on the device, so a SYSTEM region appears even in round 1.
        if (!multiRound || (round == 1 && state != REGION_STATE_SYSTEM) ||
            (round == 0 && state != REGION_STATE_NOT_ON_DEVICE) ||
            (state != REGION_STATE_NOT_ON_DEVICE && systemOnly))
            view->AddListItem(list, region);
    }
    view->ZoomMap(0.0, nullptr, true, false);
    view->EndFillList(list);
    Enable(ITEM_ADVANCED, true);
    m_setupDone = 1;
    // The list is complete, but no space result exists yet, so there is nothing to approve Apply
    // with.
    Enable(ITEM_APPLY, false);
    view->SetTimer(TIMER_REFRESH, 100);
    // Lowered last and under the lock StartSetUp tests it with, so no new worker starts while the
    // list is being filled.
    std::lock_guard<std::mutex> lock(m_setupLock);
    m_setupRunning = false;
}

// --- rows ---------------------------------------------------------------------

void InstallMoreControl::RefreshAllRows()
{
    // No row asks for space itself; the callers make one request after all rows, instead of one
    // per region.
    for (REGION_GROUP* region : g_InstallData->GetRegions(false))
        UpdateRegionRow(region->m_key, true, false);
}

void InstallMoreControl::UpdateRegionRow(uint32_t key, bool updateMap, bool requestSpace)
{
    // Brings one row, and on request its map region, in line with the model's current label for
    // the region. A key the model does not know changes nothing. The space request made at the end
    // is the delayed one, so quick clicks share a calculation.
    IView* view = GetView();
    REGION_GROUP* region = g_InstallData != nullptr ? g_InstallData->FindRegionGroup(key) : nullptr;
    if (view == nullptr || region == nullptr)
        return;
    const std::u16string label = g_InstallData->GetRegionLabel(key);
    const bool installed = g_InstallData->RegionHasInstalledItem(key);
    const int list = GetUIItemID(ITEM_REGIONS);
    // The labels are compared in translated form, because that is how the model hands them out and
    // takes them back.
    const bool isKeep = label == Tr(u"Keep");
    const bool isKeepAsItIs = label == Tr(u"Keep it as it is");

    struct LABEL_COLOUR
    {
        const char16_t* label;
        const char* colour; // null: no background
        COLORREF def;
    };
    // The first match sets the colour, with the skin's entry preferred to the default given here.
    // "Keep" is missing because its colour depends on whether the region is installed; a label
    // found nowhere leaves the cell's colour as it was.
    static const LABEL_COLOUR colours[] = {
        {u"Remove", "mapcolor_remove", RGB(201, 201, 201)},
        {u"Upgrade", "mapcolor_latest", RGB(110, 175, 75)},
        {u"Expired", "mapcolor_expired", RGB(201, 201, 201)},
        {u"Update system", "mapcolor_swupdate", RGB(102, 102, 255)},
        {u"Don't install", nullptr, 0},
        {u"Keep it as it is", "mapcolor_keep", RGB(225, 228, 131)},
        {u"Install", "mapcolor_latest", RGB(110, 175, 75)},
    };
    if (isKeep)
    {
        // Nothing of it on the device reads "Don't install": a neutral choice, not the removal's colour.
        view->SetListItemColor(list, key, 1,
                               installed ? SkinColour("mapcolor_keep", RGB(225, 228, 131)) : COLORREF(-1));
    }
    else
    {
        for (const LABEL_COLOUR& entry : colours)
        {
            if (label == Tr(entry.label))
            {
                view->SetListItemColor(list, key, 1,
                                       entry.colour != nullptr ? SkinColour(entry.colour, entry.def)
                                                               : COLORREF(-1));
                break;
            }
        }
    }

    std::u16string shown = label;
    if (isKeep)
    {
        // Only the displayed word changes, the model's label stays "Keep". Nothing to update reads
        // "Keep it as it is"; with something to update, an installed region reads "Keep" and one
        // not on the device "Don't install".
        if (!g_InstallData->RegionHasUpdatableItem(key))
            shown = Tr(u"Keep it as it is");
        else
            shown = installed ? Tr(u"Keep") : Tr(u"Don't install");
    }
    view->SetListItemText(list, key, 1, shown);
    // Both keep labels leave the size column blank, including a "Keep" that is displayed as "Don't
    // install".
    view->SetListItemText(list, key, 2, isKeep || isKeepAsItIs ? std::u16string() : region->m_sizeText);

    if (updateMap)
    {
        // Nothing of the region on the device and nothing chosen: nothing is removed either.
        const int code = g_InstallData->GetActionCode(isKeep && !installed ? Tr(u"Don't install") : label);
        view->SetMapRegionState(int(key), code);
        // The map colours the same record; its state also words the info line.
        auto it = m_hotspots.find(key);
        if (it != m_hotspots.end())
            it->second->state = code;
    }
    if (requestSpace)
        RequestSpace(false);
}

// --- space --------------------------------------------------------------------

void InstallMoreControl::RequestSpace(bool now)
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    if (!now)
    {
        // Restarting the timer puts the calculation off until a second has passed without a
        // change: choices at 0, 400 and 900 ms lead to one calculation at about 1900 ms.
        view->KillTimer(TIMER_SPACE);
        view->SetTimer(TIMER_SPACE, 1000);
        return;
    }
    Show(ITEM_USED_CAPTION, true);
    Show(ITEM_SIZE, true);
    Show(ITEM_STORAGE_BAR, true);
    Show(ITEM_WARNING, false);
    // Stands in for the size until OnSpaceCalculated replaces the texts; an old warning is hidden
    // for the same time.
    SetText(ITEM_SIZE, Tr(u"Calculating..."));
    Invalidate(ITEM_USED_CAPTION);
    Invalidate(ITEM_SIZE);
    Invalidate(ITEM_WARNING);
    if (g_InstallData != nullptr)
        g_InstallData->RequestSpaceCalculation(this);
}

void InstallMoreControl::OnSpaceCalculated(const ZEVSTATUS&)
{
    // Adds up the reported entries and sets m_spaceState: 0 when all fits, 1 when the computer's
    // download cache is short, 2 when the device is. The state then chooses the warning, the
    // visible items and Apply, and the sums go to the view's storage bar.
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    std::list<_DRIVESIZEDETAILS> sizes;
    // Collects the result under the same pointer RequestSpaceCalculation was given.
    g_InstallData->GetSizes(this, sizes);

    m_spaceState = 0;
    bool workingFolder = false;
    INSTALL_SIZE_INFO info;
    // Size 0 hides the line left by an earlier result; the two shortage cases below show it again.
    ShowAdditionalSpace(0, false, false);
    // Starts at the present content and takes each storage's change: 100 with changes of +30 and
    // -10 ends at 120.
    info.m_contentSizeAfterInstall = m_reservedSize;
    int64_t remaining = 0;
    int64_t usedSpace = 0;
    // The back end reports the PC's download cache beside the device's
    // storages even when it has room: only a cache that runs short is the
    // shortage, and a cache with room is no storage of the device.
    size_t entries = sizes.size();
    for (const _DRIVESIZEDETAILS& d : sizes)
    {
        if (d.name == u"Download cache" && d.m_remainingSpaceAfterInstall >= 0)
        {
            --entries;
            continue;
        }
        if (d.name == u"Download cache")
        {
            m_spaceState = 1;
            workingFolder = true;
            ASSERT_AS(d.m_remainingSpaceAfterInstall < 0, "d.m_remainingSpaceAfterInstall < 0");
            // A remainder of -50 becomes a need of 50. The loop ends here because a short cache
            // decides the state whatever entries follow, even if "Not fit" came earlier.
            info.m_additionalSpaceNeeded = -d.m_remainingSpaceAfterInstall;
            break;
        }
        // This entry is no storage: its m_addedSize is the amount that found no room, so it must
        // stay out of the sums below.
        if (d.name == u"Not fit")
        {
            m_spaceState = 2;
            workingFolder = false;
            info.m_additionalSpaceNeeded = d.m_addedSize;
            continue;
        }
        // A device storage: its size (s1), its used space (s2), what the plan removes (s5), the space
        // left (s6), the change (s7) and what the storage keeps back (s8).
        info.m_totalSpace += uint64_t(d.m_totalSpace);
        usedSpace += d.m_usedSpace;
        // Takes the smaller of what is kept back and what is left: with 200 kept back but only 50
        // left, 50 counts.
        info.m_reservedSpace += std::min(d.m_reservedSpace, d.m_remainingSpaceAfterInstall);
        remaining += d.m_remainingSpaceAfterInstall;
        // Added in signed arithmetic, because a storage's change is negative when the plan shrinks
        // its content.
        info.m_contentSizeAfterInstall = uint64_t(int64_t(info.m_contentSizeAfterInstall) + d.m_addedSize);
        info.m_removedContentSize += uint64_t(d.m_removedSize);
    }
    // What is used but not by content is reserved or indelible.
    info.m_reservedSpace += usedSpace - int64_t(m_reservedSize);
    info.m_currentContentSize = m_reservedSize;
    // In a shortage the list also holds the "Not fit" or cache entry, so the limit rises by one:
    // one storage plus "Not fit" makes two entries and still counts as a single storage.
    info.m_multipleStorages = entries > (m_spaceState != 0 ? 2u : 1u);
    if (m_spaceState == 2 && !info.m_multipleStorages)
    {
        ASSERT_AS(info.m_additionalSpaceNeeded > remaining,
                  "sizes.m_additionalSpaceNeeded > allRemainingSpaceAfterInstall");
        // On a single storage the space left can take part of the rest: 500 that do not fit with
        // 200 left need 300 more. With several storages the amount stays whole, since the space
        // left is spread over them.
        info.m_additionalSpaceNeeded -= remaining;
    }
    ASSERT_AS(remaining >= 0 || info.m_additionalSpaceNeeded == -remaining,
              "allRemainingSpaceAfterInstall >= 0 || (allRemainingSpaceAfterInstall < 0 && "
              "(sizes.m_additionalSpaceNeeded == -allRemainingSpaceAfterInstall))");
    // Makes the reserved part and the present content fill the whole storage: a total of 1000 with
    // 300 of content gives 700.
    if (m_spaceState == 2)
        info.m_reservedSpace = int64_t(info.m_totalSpace) - int64_t(m_reservedSize);

    if (m_spaceState == 1)
    {
        // The shortage is on the computer, so the device's space texts and bar are hidden below
        // and only the warning and the needed amount remain.
        ShowAdditionalSpace(info.m_additionalSpaceNeeded, workingFolder, false);
        SetText(ITEM_WARNING,
                Tr(u"You don't have enough free space on your hard drive to download all the selected "
                   u"contents to the computer. Please either delete unused files from your hard drive to "
                   u"free up some more space on it, or select fewer items to install."));
        Show(ITEM_WARNING, true);
        Show(ITEM_USED_CAPTION, false);
        Show(ITEM_SIZE, false);
        Show(ITEM_STORAGE_BAR, false);
        Enable(ITEM_APPLY, false);
        Invalidate(ITEM_WARNING);
    }
    else if (m_spaceState == 2)
    {
        ShowAdditionalSpace(info.m_additionalSpaceNeeded, workingFolder, info.m_multipleStorages);
        std::u16string text = Tr(u"You don't have enough free space on your device to install all the "
                                 u"selected contents. Please either delete unused files from your device to "
                                 u"free up some more space on it, or select fewer items to install.");
        if (g_InstallData->HasSdCardSupport())
            text +=
                u"\n" + Tr(u"Or expand the capacity of your device by <a href=%LNK_INSERTSD%>inserting an "
                           u"sd card.</a>");
        SetText(ITEM_WARNING, text);
        Show(ITEM_WARNING, true);
        Show(ITEM_USED_CAPTION, true);
        Show(ITEM_SIZE, true);
        Show(ITEM_STORAGE_BAR, true);
        Enable(ITEM_APPLY, false);
        Invalidate(ITEM_WARNING);
    }
    else
    {
        Show(ITEM_WARNING, false);
        Show(ITEM_USED_CAPTION, true);
        Show(ITEM_SIZE, true);
        Show(ITEM_STORAGE_BAR, true);
        // Fitting alone is not enough for Apply, so UpdateButtons also asks whether there is
        // anything to do.
        UpdateButtons();
    }
    info.m_notFit = m_spaceState == 2;
    // The storage bar reports its texts into the size text at once, so the space used goes with
    // its caption: what the bar shows as taken now (the reserved part and the content).
    const INSTALL_SIZE_INFO shown = LimitSpaceSummary(info);
    std::u16string used;
    CMainAppControl::FormatSize(used, shown.m_reservedSpace + int64_t(shown.m_currentContentSize),
                                CMainAppControl::SIZE_LONG_UNITS);
    SetText(ITEM_USED_CAPTION, Tr(u"Space used on device:") + u" " + used);
    Invalidate(ITEM_USED_CAPTION);
    // The view gets the full sums, not the limited copy used for the caption. The record is a
    // local, so its pointer must not be used after this function returns.
    view->SetData(0, &info);
    view->HideBusyIndicator();
}

void InstallMoreControl::ShowAdditionalSpace(int64_t size, bool workingFolder, bool several)
{
    if (size == 0)
    {
        Show(ITEM_ADDITIONAL, false);
        return;
    }
    std::u16string formatted;
    CMainAppControl::FormatSize(formatted, size, CMainAppControl::SIZE_NEGATIVE_ALLOWED);
    // The working directory is tested first, so several only matters for a shortage on the device.
    const char16_t* format = workingFolder ? u"Additional space required in your working directory: %s"
                             : several     ? u"Additional space required for contents of size %s."
                                           : u"Additional space required: %s";
    SetText(ITEM_ADDITIONAL, FormatToStd(CMainAppControl::TranslateText(format), formatted.c_str()));
    Show(ITEM_ADDITIONAL, true);
    Invalidate(ITEM_ADDITIONAL);
}

void InstallMoreControl::UpdateButtons()
{
    if (g_InstallData == nullptr)
        return;
    // Needs both a planned change and a fitting result; m_spaceState is the one from the last
    // OnSpaceCalculated, which keeps Apply off during a known shortage.
    Enable(ITEM_APPLY, !g_InstallData->NothingToDo() && m_spaceState == 0);
    // Open only while some choice differs from the defaults, which are what the button restores.
    Enable(ITEM_UPGRADE_ALL, !g_InstallData->AllAtDefaults());
}

// --- choices ------------------------------------------------------------------

void InstallMoreControl::CycleRegion(uint32_t key)
{
    // The model picks the next action, then row, map and the delayed space request follow.
    // g_InstallData is not tested here; OnListNotify and OnMapClick do that before calling.
    g_InstallData->CycleRegionAction(key, true, false);
    UpdateRegionRow(key, true, true);
}

void InstallMoreControl::ToggleRegion(uint32_t key)
{
    REGION_GROUP* region = g_InstallData->FindRegionGroup(key);
    if (region == nullptr)
        return;
    const bool updatable = g_InstallData->RegionHasUpdatableItem(key);
    // Chooses a fixed action from the region's data rather than stepping on from the present one:
    // "Keep" without anything to update, "Update system" for a SYSTEM region, "Upgrade" otherwise.
    // Repeating the call on the same data sets the same label.
    const std::u16string label = !updatable                               ? Tr(u"Keep")
                                 : region->m_state == REGION_STATE_SYSTEM ? Tr(u"Update system")
                                                                          : Tr(u"Upgrade");
    g_InstallData->SetRegionAction(key, label);
    UpdateRegionRow(key, true, true);
}

int InstallMoreControl::OnListNotify(int, int, uintptr_t cellData, uint32_t itemData)
{
    if (g_InstallData == nullptr)
        return 0;
    // The callback cells pass the row's data (a region key), then their kind.
    const uint32_t key = uint32_t(cellData);
    switch (itemData)
    {
    case 2:
        ShowRegionDetails(key);
        break;
    case 4:
        CycleRegion(key);
        break;
    case 96:
        ToggleRegion(key);
        break;
    default:
        break;
    }
    return 0;
}

int InstallMoreControl::OnListComboChanged(int, uint32_t itemData, int, std::u16string text)
{
    // Only a choice the model accepts recolours the map and restarts the delayed space
    // calculation; the result is 1 either way.
    if (g_InstallData != nullptr && g_InstallData->SetRegionAction(itemData, text))
    {
        if (IView* view = GetView())
            view->SetMapRegionState(int(itemData), g_InstallData->GetActionCode(text));
        RequestSpace(false);
    }
    return 1;
}

void InstallMoreControl::OnListSelChanged(int listId, uint32_t itemData)
{
    if (listId == GetUIItemID(ITEM_REGIONS))
        ShowRegionDetails(itemData);
}

// --- map ----------------------------------------------------------------------

void InstallMoreControl::OnMapClick(int regionId, POINT* point, int kind)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    // Any click on the map first closes the details panel, whatever region it hits.
    CloseRegionDetails();
    auto hotspotOf = [this](int key) -> HOTSPOT*
    {
        auto it = m_hotspots.find(uint32_t(key));
        // The sign is tested as well, because a negative id turns into a large unsigned key in the
        // lookup.
        return key > 0 && it != m_hotspots.end() ? it->second.get() : nullptr;
    };
    if (kind == 0)
    {
        if (regionId < 1)
            return;
        // Cycling comes before the info line: it writes the new code into the hotspot's state, and
        // the sentence is chosen from that state.
        CycleRegion(uint32_t(regionId));
        ShowRegionInfo(hotspotOf(regionId));
    }
    else if (kind == 1)
    {
        if (regionId > 0)
        {
            HOTSPOT* hotspot = hotspotOf(regionId);
            if (hotspot == nullptr)
                return;
            // A map at 0.3 zooms in to the region's 0.8 around the clicked point; a map already at
            // 0.8 or closer returns to the full view. The zoom button is enabled only while zoomed
            // in.
            if (hotspot->zoom > view->GetMapZoom())
            {
                view->ZoomMap(hotspot->zoom, point, false, false);
                Enable(ITEM_ZOOM, true);
            }
            else
            {
                view->ZoomMap(0.0, nullptr, true, false);
                Enable(ITEM_ZOOM, false);
            }
            ShowRegionInfo(hotspot);
        }
        else
        {
            // A click beside all regions returns to the full view and the default text.
            view->ZoomMap(0.0, nullptr, true, false);
            Enable(ITEM_ZOOM, false);
            ShowRegionInfo(nullptr);
        }
    }
}

void InstallMoreControl::OnMapHover(int regionId, POINT*)
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    const int list = GetUIItemID(ITEM_REGIONS);
    if (regionId < 1)
    {
        ShowRegionInfo(nullptr);
        if (m_hoveredKey != -1)
        {
            // Column 0 is sent a word for the row's hover state instead of a text of its own.
            // m_hoveredKey remembers the activated row, with -1 for none, so that at most one row
            // is active.
            view->SetListItemText(list, uint32_t(m_hoveredKey), 0, u"deactivate");
            m_hoveredKey = -1;
        }
        return;
    }
    auto it = m_hotspots.find(uint32_t(regionId));
    ShowRegionInfo(it != m_hotspots.end() ? it->second.get() : nullptr);
    // Moving within one region sends the row nothing new, but the info line above has been
    // refreshed, since a click may have changed the state meanwhile.
    if (regionId == m_hoveredKey)
        return;
    if (m_hoveredKey != -1)
        view->SetListItemText(list, uint32_t(m_hoveredKey), 0, u"deactivate");
    view->SetListItemText(list, uint32_t(regionId), 0, u"activate");
    m_hoveredKey = regionId;
}

void InstallMoreControl::ShowRegionInfo(const HOTSPOT* hotspot)
{
    if (hotspot == nullptr)
    {
        SetText(ITEM_INFO, Tr(kDefaultInfo));
        Show(ITEM_COUNTRIES, false);
        return;
    }
    struct SENTENCES
    {
        const char16_t* first;
        const char16_t* second;
    };
    // Indexed by the hotspot's state, so the order must follow the model's action codes 0 to 8;
    // codes 6 and 7 share their wording.
    static const SENTENCES byState[] = {
        {u"You don't have any contents from region %s yet.", u"Right-click to zoom in to this region."},
        {u"%s is selected for removal.", u"Click to select it for keeping it as it is."},
        {u"%s is selected for upgrade.", u"Click to select it for removal."},
        {u"%s is not going to be installed.", u"Click it if you want to install it."},
        {u"%s is going to be installed.", u"Click it if you don't want to install it."},
        {u"%s is up to date.", u"Click to select it for removal."},
        {u"%s is selected to be kept as it is.", u"Click to select it for upgrade."},
        {u"%s is selected to be kept as it is.", u"Click to select it for upgrade."},
        {u"%s is expired.", u"Right-click to zoom in to this region."},
    };
    char16_t first[400] = u"";
    std::u16string second = Tr(u"Right-click to zoom in to this region.");
    // The state is signed, so both ends are checked before it serves as an index. Outside the
    // range only the general zoom hint is left in the line.
    if (hotspot->state >= 0 && hotspot->state <= 8)
    {
        const SENTENCES& entry = byState[hotspot->state];
        FormatToBuffer(first, std::size(first), CMainAppControl::TranslateText(entry.first),
                       hotspot->name.c_str());
        // The second sentence is cut at 199 UTF-16 units; the first is bounded by its buffer.
        second = Tr(entry.second).substr(0, 199);
    }
    else
    {
        ASSERT_AS(false, "0");
    }
    SetText(ITEM_INFO, std::u16string(first) + u" " + second);

    const size_t names =
        g_InstallData != nullptr ? g_InstallData->GetRegionItemNames(uint32_t(hotspot->id)).size() : 0;
    char16_t count[400] = u"";
    // Two or more names use the counted sentence and one its own wording; with none the line stays
    // empty and gets no hint to click either.
    if (names >= 2)
        FormatToBuffer(count, std::size(count),
                       CMainAppControl::TranslateText(u"You have %d countries in this region."), int(names));
    else if (names == 1)
        FormatToBuffer(count, std::size(count), u"%s",
                       CMainAppControl::TranslateText(u"You have 1 country in this region."));
    std::u16string line = count;
    if (names > 0)
        line += u" " + Tr(u"Click on its name in the list to see the details.");
    SetText(ITEM_COUNTRIES, line);
    Show(ITEM_COUNTRIES, true);
}

void InstallMoreControl::ShowRegionDetails(uint32_t key)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    const int list = GetUIItemID(ITEM_DETAILS);
    view->BeginFillList(list);
    SetText(ITEM_DETAILS_TITLE,
            FormatToStd(CMainAppControl::TranslateText(u"%s contains the following items"),
                        g_InstallData->GetRegionName(key).c_str()));
    // Filters the items kept by FillRegionList, so before the list is filled the panel would open
    // empty.
    for (INSTALL_ITEM* item : m_items)
    {
        if (item->region_key != key)
            continue;
        // Lives for one pass of the loop only, so the list must not hold on to the pointer it is
        // given.
        PACKAGE_ROW row;
        row.name = item->display_name;
        row.reason = item->description;
        row.versionText = u"N/A";
        row.handle = item->handle;
        row.iconIndex = CMainAppControl::GetIconTypeIdx(item->content_type);
        // Index -1 means the content type has no icon; the row then gets no type text either.
        if (row.iconIndex != -1)
            row.typeText = Tr(item->category.c_str());
        row.updatable = CInstallData::IsUpdatable(*item);
        // A current version of -1 marks an item that is not on the device.
        row.onDevice = item->current_version != -1;
        view->AddListItem(list, &row);
    }
    view->EndFillList(list);
    // Apply is off while the panel is open. CloseRegionDetails does not simply turn it on again
    // but has UpdateButtons work it out afresh.
    if (view->StartSlideOpen(0))
        Enable(ITEM_APPLY, false);
}

void InstallMoreControl::CloseRegionDetails()
{
    IView* view = GetView();
    if (view != nullptr && view->StartSlideClose(0))
        UpdateButtons();
}

// --- commands and events ------------------------------------------------------

void InstallMoreControl::OnCommand(int itemId, int)
{
    IView* view = GetView();
    if (view == nullptr || g_InstallData == nullptr)
        return;
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CANCEL:
        g_InstallData->SetInstallRoundMode(g_InstallData->GetInstallRoundMode());
        // Cancelling round 0 of a multi-round install leads to the software update page; in other
        // cases the wizard is closed. The event is fired before the view ends.
        Fire(g_InstallData->IsMultiRoundInstall() && g_InstallData->GetInstallRoundMode() == 0
                 ? ZEV_EVENT_SHOW_SWUPDATE_PAGE
                 : ZEV_EVENT_WIZARD_CLOSED);
        view->EndView(1);
        break;
    case ITEM_ADVANCED:
        Fire(ZEV_EVENT_SHOW_ADVANCED_INSTALL);
        view->EndView(1);
        break;
    case ITEM_APPLY:
        // If the confirmation is refused, nothing is fired and the page stays open with its
        // choices.
        if (g_InstallData->ConfirmDeleteMode())
        {
            Fire(ZEV_EVENT_START_INSTALL);
            view->EndView(1);
        }
        break;
    case ITEM_UPGRADE_ALL:
        // After the reset all rows and map regions are redrawn, followed by one immediate
        // calculation instead of the delayed one.
        g_InstallData->ResetRegionActions();
        for (REGION_GROUP* region : g_InstallData->GetRegions(false))
            UpdateRegionRow(region->m_key, true, false);
        RequestSpace(true);
        break;
    case ITEM_HIDE_DETAILS:
        CloseRegionDetails();
        break;
    default:
        break;
    }
}

std::u16string InstallMoreControl::GetListItemTooltip(int listId, uint32_t itemData, int* extra)
{
    if (listId == GetUIItemID(ITEM_DETAILS))
    {
        for (const INSTALL_ITEM* item : m_items)
        {
            // The details rows carry the content handle as their data, unlike the region list,
            // whose rows carry region keys. An item without a name reads "Items", an unknown
            // handle gives no tooltip.
            if (item->handle == itemData)
                return item->name.empty() ? Tr(u"Items") : item->name;
        }
        return std::u16string();
    }
    if (extra != nullptr)
        *extra = 150;
    return Tr(u"Unknown");
}

void InstallMoreControl::OnUserLoggedIn(intptr_t)
{
    if (IView* view = GetView())
        view->EndFillList(GetUIItemID(ITEM_REGIONS));
}

void InstallMoreControl::OnDeviceDisconnected()
{
    if (IView* view = GetView())
        view->EndView(1);
}

void InstallMoreControl::OnContentListChanging()
{
    ASSERT_AS(false, "0");
}

// --- stored hotspot rectangles ------------------------------------------------

std::vector<uint8_t> InstallMoreControl::EncodeHotspotRects(const HOTSPOT_RECTS& rects)
{
    // The layout is an 8-byte head with the word and the count, then five 32-bit values per
    // rectangle: key, left, top, right, bottom. Two rectangles take 8 + 2 * 20 = 48 bytes.
    // Negative coordinates survive as their unsigned bit pattern and are cast back when decoded.
    std::vector<uint8_t> out;
    out.reserve(8 + HOTSPOT_ENTRY_SIZE * rects.rects.size());
    PutLe32(out, rects.word);
    PutLe32(out, uint32_t(rects.rects.size()));
    for (const auto& [key, rect] : rects.rects)
    {
        PutLe32(out, key);
        PutLe32(out, uint32_t(rect.left));
        PutLe32(out, uint32_t(rect.top));
        PutLe32(out, uint32_t(rect.right));
        PutLe32(out, uint32_t(rect.bottom));
    }
    return out;
}

bool InstallMoreControl::DecodeHotspotRects(const uint8_t* data, size_t size, HOTSPOT_RECTS& rects)
{
    // The head must be complete before its count is read, and a size below 8 would wrap around in
    // the subtraction below.
    if (data == nullptr || size < 8)
        return false;
    // 48 bytes leave room for (48 - 8) / 20 = 2 entries, so a count of 3 is refused. Dividing the
    // size instead of multiplying the count keeps a huge count from overflowing.
    const uint32_t count = GetLe32(data + 4);
    // A count the bytes read cannot hold is a broken value, not a shorter list.
    if (count > (size - 8) / HOTSPOT_ENTRY_SIZE)
        return false;
    rects.word = GetLe32(data);
    // The caller's record is untouched until the checks have passed. Entries are then merged into
    // its map: a key already there is overwritten, other keys stay, and a key stored twice keeps
    // the later rectangle.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = data + 8 + HOTSPOT_ENTRY_SIZE * i;
        rects.rects[GetLe32(entry)] = RECT{int32_t(GetLe32(entry + 4)), int32_t(GetLe32(entry + 8)),
                                           int32_t(GetLe32(entry + 12)), int32_t(GetLe32(entry + 16))};
    }
    return true;
}

bool InstallMoreControl::SaveViewState(uintptr_t, uintptr_t second, uintptr_t)
{
    // The second argument carries a pointer as an integer and must point to a HOTSPOT_RECTS;
    // LoadViewState reads it the same way.
    const auto* rects = reinterpret_cast<const HOTSPOT_RECTS*>(second);
    if (rects == nullptr)
        return false;
    const std::vector<uint8_t> bytes = EncodeHotspotRects(*rects);
    // A registry set on the page takes precedence; otherwise one is obtained just for this call,
    // and failing to get it counts as a failed save.
    if (m_registry != nullptr)
        return m_registry->SetBinary(HotspotKey().c_str(), u"hs_rects", bytes.data(), DWORD(bytes.size()));
    AUTOGCOM<IREGISTRY> registry;
    return registry &&
           registry->SetBinary(HotspotKey().c_str(), u"hs_rects", bytes.data(), DWORD(bytes.size()));
}

bool InstallMoreControl::LoadViewState(uintptr_t, uintptr_t second, uintptr_t)
{
    auto* rects = reinterpret_cast<HOTSPOT_RECTS*>(second);
    if (rects == nullptr)
        return false;
    std::vector<uint8_t> buffer(HOTSPOT_BUFFER_SIZE);
    // Passes the buffer's capacity in and receives the number of bytes read.
    DWORD size = DWORD(buffer.size());
    bool read = false;
    if (m_registry != nullptr)
    {
        read = m_registry->GetBinary(HotspotKey().c_str(), u"hs_rects", buffer.data(), &size);
    }
    else
    {
        AUTOGCOM<IREGISTRY> registry;
        read = registry && registry->GetBinary(HotspotKey().c_str(), u"hs_rects", buffer.data(), &size);
    }
    // The reported size is capped at the buffer, so the decoder cannot read past its end; a failed
    // read or a broken value returns false and leaves the caller's rectangles as they were.
    return read && DecodeHotspotRects(buffer.data(), std::min<size_t>(size, buffer.size()), *rects);
}
