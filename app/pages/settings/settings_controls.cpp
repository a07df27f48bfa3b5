/*
 * Connects the settings pages to the program's state through the settings port. The main
 * controller creates the page controllers and hands them to the view; a page then needs SetView
 * before its items can be registered and filled. OnViewCreated loads the stored values into the
 * controls, OnCommand writes a change straight back, and event handlers keep the controls in step
 * with running work and changed folders. Changing a folder takes several steps: ChooseFolder asks
 * for a check, and the answer arrives later in one of two handlers.
 */
#include "pages/settings/settings_controls.h"

#include "baselib/debugtools/assert.h"
#include "baselib/events/zev_events.h"

// --- the view's controller ----------------------------------------------------------

CSettingsControl::CSettingsControl(IView* view, SETTINGS_PORT& port) : CPageControl(view), mPort(port) {}

void CSettingsControl::OnViewCreated()
{
    IView* view = GetView();
    // Tested before the controllers are created, since without a view nobody would take ownership
    // of them.
    if (view == nullptr)
        return;
    CPageControl* pages[] = {new CSettingsControl_Advanced(mPort), new CSettingsControl_Folder(mPort),
                             new CSettingsControl_General(mPort), new CSettingsControl_User(mPort)};
    // Counts up along the array, so Advanced gets 1, Folder 2, General 3 and User 4. The array
    // order must match SETTINGS_PAGE_KIND, or a page receives another page's controller.
    int kind = SETTINGS_PAGE_ADVANCED;
    for (CPageControl* page : pages)
        view->SetData(kind++, page);
}

// The setting id is ignored: any id gets the same answer, and a missing configuration entry counts
// as true.
bool CSettingsControl::GetPageSetting(int)
{
    return mPort.GetConfigBool("features", "settings_showtracklog", true);
}

// --- common page part -----------------------------------------------------------------

void CSettingsPageControl::SetView(IView* view)
{
    m_view = view;
}

// Needs SetView to have run, because the control ids come from the view. Without one nothing is
// paired, and later lookups of these items find no control.
void CSettingsPageControl::Register(std::initializer_list<int> items)
{
    if (m_view == nullptr)
        return;
    for (int index : items)
        AddItemIDPair(m_view->GetControlId(index), index);
}

// Like the three helpers after it, takes an item index, turns it into the view's control id, and
// does nothing without a view. Event handlers can therefore call it before the page has a view.
void CSettingsPageControl::Enable(int item, bool enable)
{
    if (m_view != nullptr)
        m_view->EnableItem(GetUIItemID(item), enable);
}

void CSettingsPageControl::Show(int item, bool show)
{
    if (m_view != nullptr)
        m_view->ShowItem(GetUIItemID(item), show);
}

void CSettingsPageControl::Check(int item, bool check)
{
    if (m_view != nullptr)
        m_view->SetItemCheck(GetUIItemID(item), check);
}

void CSettingsPageControl::SetText(int item, const std::u16string& text)
{
    if (m_view != nullptr)
        m_view->SetItemText(GetUIItemID(item), text);
}

// Asks the port afresh at each call, so there is no stored busy flag to keep up to date. One
// running job is enough to make it false.
bool CSettingsPageControl::NothingRuns()
{
    return !mPort.IsOperationInProgress() && !mPort.IsInstallInProgress() && !mPort.IsRestoreRunning() &&
           !mPort.IsBackupRunning();
}

// --- pages that wait for running work --------------------------------------------------

void CBusySettingsPageControl::OnBackupFailed(ZEVSTATUS* status)
{
    // The handler owns the status and must free it, although the refresh needs nothing from it; a
    // null pointer is harmless to delete.
    delete status;
    RefreshBusy();
}

void CBusySettingsPageControl::OnRestoreFailed(ZEVSTATUS* status)
{
    delete status;
    RefreshBusy();
}

// --- General ----------------------------------------------------------------------------

void CSettingsControl_General::RegisterItemIDs()
{
    Register({ITEM_LANGUAGE, ITEM_STATUSLINE, ITEM_TOOLTIPS, ITEM_LANGUAGE_TEXT});
}

void CSettingsControl_General::OnViewCreated()
{
    if (m_view == nullptr)
        return;
    // The configuration decides whether the check box exists for the user at all. The user's own
    // choice is read just when it is shown.
    if (mPort.GetConfigBool("design", "show_statusline", false))
        Check(ITEM_STATUSLINE, mPort.GetShowStatusline());
    else
        Show(ITEM_STATUSLINE, false);
    Check(ITEM_TOOLTIPS, mPort.GetShowTooltips());

    const int menu = GetUIItemID(ITEM_LANGUAGE);
    // Emptied first, so filling the page a second time doesn't list the languages twice.
    m_view->ClearMenu(menu);
    for (const SETTINGS_LANGUAGE& language : mPort.GetLanguages())
    {
        PAGE_MENU_ITEM item;
        item.caption = language.name;
        // The language id doubles as the command id, because OnCommand compares the chosen value
        // with GetLanguageId. An entry with lcid 1031 thus stands for language 1031.
        item.commandId = language.lcid;
        item.flags = language.active ? 1u : 0u;
        m_view->AddMenuItem(menu, &item);
    }
    m_view->ResetMenuSelection(menu);
    // A page first opened during an install must not offer a language change either.
    RefreshBusy();
}

// Reads the tool-tip choice again, so a change made elsewhere while the page was hidden shows up
// on return.
void CSettingsControl_General::OnViewActivated()
{
    Check(ITEM_TOOLTIPS, mPort.GetShowTooltips());
}

void CSettingsControl_General::OnCommand(int itemId, int value)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_LANGUAGE:
        // Choosing the language already in use does nothing, which spares a needless language
        // change.
        if (value != mPort.GetLanguageId())
            mPort.ChangeLanguage(value);
        break;
    case ITEM_STATUSLINE:
        mPort.SetShowStatusline(value != 0);
        break;
    case ITEM_TOOLTIPS:
        mPort.SetShowTooltips(value != 0);
        break;
    default:
        ASSERT(0);
        break;
    }
}

void CSettingsControl_General::RefreshBusy()
{
    Enable(ITEM_LANGUAGE, NothingRuns());
}

// --- User -------------------------------------------------------------------------------

void CSettingsControl_User::RegisterItemIDs()
{
    Register({ITEM_TRACKLOG});
}

void CSettingsControl_User::OnViewCreated()
{
    Check(ITEM_TRACKLOG, mPort.GetTracklogConsent());
}

void CSettingsControl_User::OnCommand(int itemId, int value)
{
    if (GetCtrlItemID(itemId) != ITEM_TRACKLOG)
    {
        ASSERT(0);
        return;
    }
    const bool on = value != 0;
    // Stored before the sync and the upload are started, so both begin with the new choice in
    // place.
    mPort.SetTracklogConsent(on);
    if (mPort.GetConfigBool("branding", "sync_catalog_with_tracklog", false))
    {
        // Disabled before the sync is requested, so that an answer arriving during the call isn't
        // undone here. The box stays off until OnEvent900050 enables it.
        Enable(ITEM_TRACKLOG, false);
        mPort.SyncCatalogWithTracklog();
    }
    // Logs are uploaded when consent is given, not when it is withdrawn.
    if (on)
        mPort.UploadLogs();
}

void CSettingsControl_User::OnEvent900050()
{
    Enable(ITEM_TRACKLOG, true);
}

void CSettingsControl_User::OnEvent900093(intptr_t number, uintptr_t text)
{
    // The text stays its firer's: the event's words are copied as numbers.
    const auto* value = reinterpret_cast<const char16_t*>(text);
    // A number other than 0 leaves the box alone. The comparison is exact: "true" checks it, while
    // "True", "1" or a null text clears it. The stored consent is not changed here.
    if (number == 0)
        Check(ITEM_TRACKLOG, value != nullptr && std::u16string(value) == u"true");
}

// --- Advanced -----------------------------------------------------------------------------

void CSettingsControl_Advanced::SetView(IView* view)
{
    CSettingsPageControl::SetView(view);
    // Stays 2 if the read leaves the variable untouched, which makes asking the default.
    uint32_t mode = 2;
    mPort.ReadUserSetting(u"delete_mode", mode);
    if (view != nullptr)
        view->SetMode(0, int(mode));
}

void CSettingsControl_Advanced::RegisterItemIDs()
{
    Register({ITEM_CLEAR_CACHE, ITEM_KEEP_CACHE, ITEM_MODE_ASK, ITEM_MODE_TRANSFER, ITEM_MODE_DELETE,
              ITEM_MODE_TEXT, ITEM_PRECACHING, ITEM_PRECACHING_TEXT});
}

void CSettingsControl_Advanced::OnViewCreated()
{
    const bool transfer = mPort.GetConfigBool("modules", "show_transfer_button", true);
    // The whole group is shown or hidden together, since the choice makes no sense without the
    // transfer function. Hiding it leaves the stored mode as it was.
    for (int item : {ITEM_MODE_TEXT, ITEM_MODE_ASK, ITEM_MODE_TRANSFER, ITEM_MODE_DELETE})
        Show(item, transfer);
    const bool keep = mPort.GetKeepCache();
    Check(ITEM_KEEP_CACHE, keep);
    // The back end learns the user's choice each time the page is made.
    ApplyKeepCache(keep);
    // Starts disabled; OnPackageChanged enables it once no download, install or other operation is
    // under way.
    Enable(ITEM_CLEAR_CACHE, false);
    const bool autocaching = mPort.GetConfigInt("features", "feature_autocaching", 0) != 0;
    Show(ITEM_PRECACHING_TEXT, autocaching);
    Show(ITEM_PRECACHING, autocaching);
}

void CSettingsControl_Advanced::OnCommand(int itemId, int value)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CLEAR_CACHE:
    {
        const bool cleared = mPort.ClearDownloadCache().Succeeded();
        if (cleared)
            mPort.ShowInfoMessage(mPort.TranslateText(u"Download cache"),
                                  mPort.TranslateText(u"Download cache has been deleted successfully."));
        else
            mPort.ShowErrorMessage(mPort.TranslateText(u"Error"),
                                   mPort.TranslateText(u"Download cache has not been deleted!"));
        // After a failure the button is made usable so the user can try again; after a success its
        // state is left alone.
        if (!cleared)
            Enable(ITEM_CLEAR_CACHE, true);
        break;
    }
    case ITEM_MODE_ASK:
        SetDeleteMode(2);
        break;
    case ITEM_MODE_TRANSFER:
        SetDeleteMode(0);
        break;
    case ITEM_MODE_DELETE:
        SetDeleteMode(1);
        break;
    case ITEM_KEEP_CACHE:
        ApplyKeepCache(value != 0);
        break;
    default:
        ASSERT(0);
        break;
    }
}

// The event's argument isn't needed: the button's state is worked out from the port. Clearing the
// cache during a download or install could remove files still in use.
void CSettingsControl_Advanced::OnPackageChanged(intptr_t)
{
    Enable(ITEM_CLEAR_CACHE,
           !mPort.IsDownloadManagerBusy() && !mPort.IsInstallInProgress() && !mPort.IsOperationInProgress());
}

// Keeps two opposite settings in step: keeping the cache sets keep to true and discard to false.
// Both must be written together or they could contradict each other.
void CSettingsControl_Advanced::ApplyKeepCache(bool keep)
{
    mPort.SetKeepCache(keep);
    mPort.SetDiscardCache(!keep);
}

// The stored numbers don't follow the order of the buttons: transfer is 0, delete 1 and ask 2.
// SetView reads the same key back, so the numbers must stay the same.
void CSettingsControl_Advanced::SetDeleteMode(uint32_t mode)
{
    mPort.SetUserSetting(u"delete_mode", mode);
}

// --- Folder -------------------------------------------------------------------------------

void CSettingsControl_Folder::RegisterItemIDs()
{
    Register({ITEM_BACKUP_BUTTON, ITEM_WORKING_BUTTON, ITEM_UPDATE_DISC, ITEM_BACKUP_LINE, ITEM_WORKING_LINE,
              ITEM_BACKUP_TEXT, ITEM_UPDATE_DISC_TEXT});
}

void CSettingsControl_Folder::OnViewCreated()
{
    const bool backup = mPort.GetConfigBool("modules", "show_backup_button", true);
    const bool quenlo = mPort.IsQuenlo();
    for (int item : {ITEM_BACKUP_TEXT, ITEM_BACKUP_LINE, ITEM_BACKUP_BUTTON})
    {
        Show(item, backup);
        // Separate from hiding: in this mode the backup controls may be visible but can't be used.
        Enable(item, !quenlo);
    }
    const bool disc = mPort.GetConfigBool("features", "show_useupdatedisc", false);
    Show(ITEM_UPDATE_DISC, disc);
    Show(ITEM_UPDATE_DISC_TEXT, disc);
    Check(ITEM_UPDATE_DISC, mPort.GetUseUpdateDisc());
    // If either setting is off, mBackupDir stays empty, and OnLanguageChanged takes that as a sign
    // that there is no backup line to rewrite.
    if (backup && mPort.GetConfigBool("features", "backuproot_optional", true))
    {
        mBackupDir = mPort.GetBackupDir();
        SetText(ITEM_BACKUP_LINE, FolderLine(u"Backup directory", mBackupDir));
    }
    // Fills the working folder's line through the same path that later changes take.
    OnWorkingDirChanged();
}

void CSettingsControl_Folder::OnCommand(int itemId, int value)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_BACKUP_BUTTON:
        ChooseFolder(false);
        break;
    case ITEM_WORKING_BUTTON:
        ChooseFolder(true);
        break;
    case ITEM_UPDATE_DISC:
        mPort.SetUseUpdateDisc(value != 0);
        break;
    default:
        ASSERT(0);
        break;
    }
}

// Starts a folder change but doesn't carry it out. Cancelling the browser or getting an empty path
// ends it with nothing changed.
void CSettingsControl_Folder::ChooseFolder(bool working)
{
    if (m_view == nullptr)
        return;
    const std::u16string initial = working ? mPort.GetWorkingDir() : mPort.GetBackupDir();
    std::u16string chosen;
    const std::u16string title = mPort.TranslateText(
        working ? u"Select working folder:" : u"Select a folder for your backup destination:");
    if (!m_view->BrowseForFolder(&chosen, &initial, title) || chosen.empty())
        return;
    // The first argument names the folder being changed, 1 for working and 2 for backup;
    // OnDirMoveTargetOk receives such a number to tell the two apart.
    mPort.CheckDirectoryMove(working ? 1 : 2, chosen);
    // Both buttons go off while the check is pending, so a second choice can't overlap the first.
    // Either answer handler turns them on again.
    Enable(ITEM_BACKUP_BUTTON, false);
    Enable(ITEM_WORKING_BUTTON, false);
}

void CSettingsControl_Folder::OnDirMoveTargetOk(intptr_t kind, uintptr_t target)
{
    // Done before the early returns below, so that an answer without a usable target doesn't leave
    // the buttons off.
    EnableButtons(true);
    const auto* text = reinterpret_cast<const char16_t*>(target);
    if (kind == 0 || text == nullptr)
        return;
    // A private copy, so the calls below don't depend on the event's text staying alive.
    const std::u16string folder(text);
    if (kind == 1)
    {
        // The progress popup numbers the folders differently: working is 1 here but 0 there, and
        // backup is 2 here but 1 there. The folder line is rewritten by OnWorkingDirChanged, not
        // here.
        mPort.ShowChangeDirProgress(folder, 0);
        return;
    }
    // With the feature on, the folder is moved through the progress popup; otherwise the port is
    // just given the new path.
    if (mPort.GetConfigBool("features", "move_oldbackups", false))
        mPort.ShowChangeDirProgress(folder, 1);
    else
        mPort.SetBackupDir(folder);
    // Reached on both backup paths. It reads the folder back from the port instead of assuming the
    // target, so the line shows the setting in force.
    OnBackupDirChanged();
}

// Which folder was checked doesn't matter, as the messages fit both. Code 0 means a subfolder of a
// folder in use, 1 too little space, and any other value gets the general error.
void CSettingsControl_Folder::OnDirMoveCheckFailed(intptr_t, uintptr_t code)
{
    EnableButtons(true);
    const std::u16string caption = mPort.TranslateText(u"Wrong folder.");
    switch (code)
    {
    case 0:
        mPort.ShowWarningMessage(caption,
                                 mPort.TranslateText(u"The new folder can't be a subfolder of the currently "
                                                     u"set folders.\nPlease select another."));
        break;
    case 1:
        mPort.ShowWarningMessage(
            caption,
            mPort.TranslateText(u"You don't have enough space in this folder.\nPlease select another."));
        break;
    default:
        mPort.ShowErrorMessage(caption, mPort.TranslateText(u"Wrong folder.\nPlease select another."));
        break;
    }
}

// Keeps the path it read, so OnLanguageChanged can rebuild the line without asking the port again.
void CSettingsControl_Folder::OnWorkingDirChanged()
{
    mWorkingDir = mPort.GetWorkingDir();
    SetText(ITEM_WORKING_LINE, FolderLine(u"Working directory", mWorkingDir));
}

void CSettingsControl_Folder::OnBackupDirChanged()
{
    mBackupDir = mPort.GetBackupDir();
    SetText(ITEM_BACKUP_LINE, FolderLine(u"Backup directory", mBackupDir));
    mPort.FireEvent(ZEV_EVENT_WIZARD_CLOSED, 0);
}

// Just the translated label changes; the paths come from the members filled earlier.
void CSettingsControl_Folder::OnLanguageChanged()
{
    SetText(ITEM_WORKING_LINE, FolderLine(u"Working directory", mWorkingDir));
    if (!mBackupDir.empty())
        SetText(ITEM_BACKUP_LINE, FolderLine(u"Backup directory", mBackupDir));
    CBusySettingsPageControl::OnLanguageChanged();
}

// A pause blocks the working folder's button alone. Ending it isn't enough to enable the button if
// other work still runs.
void CSettingsControl_Folder::OnPauseChanged(bool paused)
{
    Enable(ITEM_WORKING_BUTTON, !paused && NothingRuns());
}

void CSettingsControl_Folder::RefreshBusy()
{
    EnableButtons(NothingRuns());
}

// The two buttons can differ: with allowed true while IsQuenlo holds, the working button is on and
// the backup button off.
void CSettingsControl_Folder::EnableButtons(bool allowed)
{
    Enable(ITEM_WORKING_BUTTON, allowed);
    Enable(ITEM_BACKUP_BUTTON, allowed && !mPort.IsQuenlo());
}

// Translates the key but not the path, so "Working directory" and D:\Data give "Working directory:
// D:\Data" in English. An empty folder leaves the label with its colon.
std::u16string CSettingsControl_Folder::FolderLine(const char16_t* key, const std::u16string& folder)
{
    return mPort.TranslateText(key) + u": " + folder;
}
