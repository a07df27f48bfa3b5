// The settings view's controllers: CSettingsControl, which makes one
// controller per page and hands each to the view, and the controllers of the
// General, User, Advanced and Folder pages. Every change a page's control
// makes takes effect at once; there is no OK or Apply step. UI thread only.
#pragma once

#include <string>

#include "pages/framework/page_control.h"
#include "pages/settings/settings_port.h"

// SetData kinds: which page a controller belongs to.
enum SETTINGS_PAGE_KIND
{
    SETTINGS_PAGE_ADVANCED = 1,
    SETTINGS_PAGE_FOLDER = 2,
    SETTINGS_PAGE_GENERAL = 3,
    SETTINGS_PAGE_USER = 4,
};

class CSettingsControl : public CPageControl
{
public:
    explicit CSettingsControl(IView* view, SETTINGS_PORT& port = SETTINGS_PORT::Default());

    // Makes the four page controllers and hands them to the view (SetData,
    // kinds 1-4, a CPageControl* each); the view's pages own them.
    void OnViewCreated() override;
    // Whether the User page is shown: features/settings_showtracklog.
    bool GetPageSetting(int settingId) override;

private:
    SETTINGS_PORT& mPort;
};

// The settings page controllers share this: they get their view later,
// through SetView, and the item ids of their page.
class CSettingsPageControl : public CPageControl
{
public:
    explicit CSettingsPageControl(SETTINGS_PORT& port) : CPageControl(nullptr), mPort(port) {}
    void SetView(IView* view) override;
    void OnViewActivated() override {}

protected:
    IView* View() const { return m_view; }
    void Register(std::initializer_list<int> items);
    void Enable(int item, bool enable);
    void Show(int item, bool show);
    void Check(int item, bool check);
    void SetText(int item, const std::u16string& text);
    // Neither an operation of the back end, nor an install, restore or backup runs.
    bool NothingRuns();

    SETTINGS_PORT& mPort;
    IView* m_view = nullptr;
};

// The pages whose controls wait while an install, backup, restore or download
// runs: each start and end of one refreshes them.
class CBusySettingsPageControl : public CSettingsPageControl
{
public:
    using CSettingsPageControl::CSettingsPageControl;

    void OnRestoreStarted() override { RefreshBusy(); }
    void OnRestoreFinished(intptr_t) override { RefreshBusy(); }
    void OnBackupStarted() override { RefreshBusy(); }
    void OnBackupFinished(intptr_t) override { RefreshBusy(); }
    void OnEvent900062(intptr_t) override { RefreshBusy(); }
    void OnInstallFinishedStep(intptr_t, uintptr_t) override { RefreshBusy(); }
    void OnEvent900058(intptr_t) override { RefreshBusy(); }
    void OnDownloadStarted(intptr_t) override { RefreshBusy(); }
    void OnDownloadFinished(intptr_t, uintptr_t) override { RefreshBusy(); }
    void OnInstallDone(const ZEVSTATUS&) override { RefreshBusy(); }
    void OnBackupFailed(ZEVSTATUS* status) override;
    void OnRestoreFailed(ZEVSTATUS* status) override;

protected:
    // Enables the page's controls as NothingRuns allows.
    virtual void RefreshBusy() = 0;
};

class CSettingsControl_General : public CBusySettingsPageControl
{
public:
    enum
    {
        ITEM_LANGUAGE = 0,
        ITEM_STATUSLINE = 11,
        ITEM_TOOLTIPS = 12,
        ITEM_LANGUAGE_TEXT = 19,
    };
    explicit CSettingsControl_General(SETTINGS_PORT& port = SETTINGS_PORT::Default())
        : CBusySettingsPageControl(port)
    {
    }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnViewActivated() override;
    void OnCommand(int itemId, int value) override;

private:
    void RefreshBusy() override;
};

class CSettingsControl_User : public CSettingsPageControl
{
public:
    enum
    {
        ITEM_TRACKLOG = 13,
    };
    explicit CSettingsControl_User(SETTINGS_PORT& port = SETTINGS_PORT::Default())
        : CSettingsPageControl(port)
    {
    }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int value) override;
    // The catalogue follows the track-log choice again: the check box is usable.
    void OnEvent900050() override;
    // The device's own track-log value (first word 0, second a text).
    void OnEvent900093(intptr_t number, uintptr_t text) override;
};

class CSettingsControl_Advanced : public CSettingsPageControl
{
public:
    enum
    {
        ITEM_CLEAR_CACHE = 4,
        ITEM_MODE_ASK = 5,
        ITEM_MODE_TRANSFER = 6,
        ITEM_MODE_DELETE = 7,
        ITEM_KEEP_CACHE = 14,
        ITEM_PRECACHING = 16,
        ITEM_MODE_TEXT = 22,
        ITEM_PRECACHING_TEXT = 24,
    };
    explicit CSettingsControl_Advanced(SETTINGS_PORT& port = SETTINGS_PORT::Default())
        : CSettingsPageControl(port)
    {
    }

    // Also hands the page the stored delete mode (2, ask, when none is stored).
    void SetView(IView* view) override;
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int value) override;
    void OnPackageChanged(intptr_t) override;

private:
    void ApplyKeepCache(bool keep);
    void SetDeleteMode(uint32_t mode);
};

class CSettingsControl_Folder : public CBusySettingsPageControl
{
public:
    enum
    {
        ITEM_BACKUP_BUTTON = 2,
        ITEM_WORKING_BUTTON = 3,
        ITEM_UPDATE_DISC = 15,
        ITEM_BACKUP_LINE = 17,
        ITEM_WORKING_LINE = 18,
        ITEM_BACKUP_TEXT = 21,
        ITEM_UPDATE_DISC_TEXT = 23,
    };
    explicit CSettingsControl_Folder(SETTINGS_PORT& port = SETTINGS_PORT::Default())
        : CBusySettingsPageControl(port)
    {
    }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int value) override;

    void OnDirMoveTargetOk(intptr_t kind, uintptr_t target) override;
    void OnDirMoveCheckFailed(intptr_t kind, uintptr_t code) override;
    void OnWorkingDirChanged() override;
    void OnBackupDirChanged() override;
    // The folder lines are built here: they follow the language too.
    void OnLanguageChanged() override;
    void OnPauseChanged(bool paused) override;

private:
    void RefreshBusy() override;
    // Both buttons as a change is allowed; the backup one never in the sibling tool's mode.
    void EnableButtons(bool allowed);
    std::u16string FolderLine(const char16_t* key, const std::u16string& folder);
    void ChooseFolder(bool working);

    std::u16string mWorkingDir;
    std::u16string mBackupDir;
};
