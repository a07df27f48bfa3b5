// The Folder settings page and the two folder popups: choose, check, then move
// or set; the check's answers; the move's progress and result.
#include <thread>

#include "backend/zevr_folders.h"
#include "pages/settings/change_dir_controls.h"
#include "pages/settings/settings_controls.h"
#include "settings_fixture.h"

namespace
{
// The buttons' ids in the recording view. The page's commands are sent with these same numbers.
constexpr int kBackupButton = 1002, kWorkingButton = 1003;

TEST(FolderSettings, StartShowsBothFoldersAndTheConfiguredParts)
{
    TEST_SETTINGS_PORT port;
    port.updateDisc = true;
    PAGE_UNDER_TEST<CSettingsControl_Folder> page(port);
    page.Start();
    EXPECT_TRUE(page.Has("SetItemText(1018, \"[Working directory]: /data/maps\")"));
    EXPECT_TRUE(page.Has("SetItemText(1017, \"[Backup directory]: /data/backups\")"));
    EXPECT_TRUE(page.Has("ShowItem(1015, false)"));
    EXPECT_TRUE(page.Has("SetItemCheck(1015, true)"));
    // The box starts checked because updateDisc is true, so the command must send the opposite
    // value, 0.
    page.control->OnCommand(1015, 0);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetUseUpdateDisc(0)"}));

    // No backup button: the backup part is hidden; backuproot_optional off keeps the template's line.
    TEST_SETTINGS_PORT hidden;
    hidden.config["modules/show_backup_button"] = 0;
    PAGE_UNDER_TEST<CSettingsControl_Folder> other(hidden);
    other.Start();
    for (int item : {1021, 1017, 1002})
        EXPECT_TRUE(other.Has("ShowItem(" + std::to_string(item) + ", false)")) << item;
    // The empty list means the backup line was never written at all, not merely written and then
    // hidden.
    EXPECT_TRUE(other.view->CallsOf("SetItemText(1017").empty());
    EXPECT_TRUE(other.Has("SetItemText(1018, \"[Working directory]: /data/maps\")"));
}

TEST(FolderSettings, ChosenFolderIsCheckedFirstAndCancelDoesNothing)
{
    TEST_SETTINGS_PORT port;
    PAGE_UNDER_TEST<CSettingsControl_Folder> page(port);
    page.Start();
    // Scripts the answer of the folder dialog: number 0 is a cancelled dialog, 1 a chosen folder
    // whose path is in text.
    page.view->Result("BrowseForFolder").number = 0;
    page.control->OnCommand(kWorkingButton, 0);
    EXPECT_TRUE(port.calls.empty());

    page.view->Result("BrowseForFolder").number = 1;
    page.view->Result("BrowseForFolder").text = u"/mnt/big";
    page.view->ClearCalls();
    page.control->OnCommand(kWorkingButton, 0);
    // Each dialog opens at the folder now in use, so the two buttons differ in both start path and
    // title.
    EXPECT_TRUE(page.Has("BrowseForFolder(\"/data/maps\", \"[Select working folder:]\")"));
    // The command is passed straight to the control, so it arrives whatever enable state the first
    // button's check has left.
    page.control->OnCommand(kBackupButton, 0);
    EXPECT_TRUE(
        page.Has("BrowseForFolder(\"/data/backups\", \"[Select a folder for your backup destination:]\")"));
    EXPECT_EQ(port.calls,
              (std::vector<std::string>{"CheckDirectoryMove(1,/mnt/big)", "CheckDirectoryMove(2,/mnt/big)"}));
    // Both buttons stay off while an answer is awaited; the check's result events, tested below,
    // turn them on again.
    EXPECT_EQ(page.LastEnable(kWorkingButton), 0);
    EXPECT_EQ(page.LastEnable(kBackupButton), 0);
}

TEST(FolderSettings, PassedCheckMovesOrSetsByKind)
{
    // The event carries only the address of the characters, so the string has to outlive the run
    // of the script.
    static const std::u16string target = u"/mnt/big";
    const auto word = reinterpret_cast<uintptr_t>(target.c_str());
    struct CASE
    {
        int kind;
        bool moveBackups;
        std::vector<std::string> calls;
    };
    // The kinds of the check and of the move popup differ: a backup folder is 2 in the check but 1
    // in ShowChangeDirProgress, and a working folder is 1 in the check and 0 in the popup.
    const CASE cases[] = {
        {0, false, {}}, // the side bar's own check
        {1, false, {"ShowChangeDirProgress(/mnt/big,0)"}},
        {2, false, {"SetBackupDir(/mnt/big)", "FireEvent(9001B0,0)"}},
        {2, true, {"ShowChangeDirProgress(/mnt/big,1)", "FireEvent(9001B0,0)"}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.moveBackups);
        TEST_SETTINGS_PORT port;
        if (c.moveBackups)
            port.config["features/move_oldbackups"] = 1;
        PAGE_UNDER_TEST<CSettingsControl_Folder> page(port);
        page.Start();
        // Drops the lines written by Start, so that the backup line found at the end can only come
        // from the event.
        page.view->ClearCalls();
        EVENT_SCRIPT().Add(ZEV_EVENT_DIR_MOVE_TARGET_OK, c.kind, word).Run(*page.control);
        EXPECT_EQ(port.calls, c.calls);
        EXPECT_EQ(page.LastEnable(kWorkingButton), 1);
        EXPECT_EQ(page.LastEnable(kBackupButton), 1);
        // For kind 2 the line is written again from the port. It still names the old folder
        // because the test port records SetBackupDir without changing its backupDir.
        EXPECT_EQ(page.Has("SetItemText(1017, \"[Backup directory]: /data/backups\")"), c.kind == 2);
    }
}

TEST(FolderSettings, FailedCheckShowsTheBoxOfItsCode)
{
    const std::pair<int, std::string> cases[] = {
        {0,
         "Warning([Wrong folder.]|[The new folder can't be a subfolder of the currently set folders.\nPlease "
         "select another.])"},
        {1, "Warning([Wrong folder.]|[You don't have enough space in this folder.\nPlease select another.])"},
        {2, "Error([Wrong folder.]|[Wrong folder.\nPlease select another.])"},
    };
    // The code travels in the event's second value and picks both text and severity: 0 and 1 give
    // a warning, 2 an error. A failed check must also enable the button again, so the user can
    // choose another folder.
    for (const auto& [code, box] : cases)
    {
        SCOPED_TRACE(code);
        TEST_SETTINGS_PORT port;
        PAGE_UNDER_TEST<CSettingsControl_Folder> page(port);
        page.Start();
        EVENT_SCRIPT().Add(ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 1, uintptr_t(code)).Run(*page.control);
        EXPECT_EQ(port.calls, (std::vector<std::string>{box}));
        EXPECT_EQ(page.LastEnable(kWorkingButton), 1);
    }
}

TEST(FolderSettings, BusyPauseAndSiblingToolModeGateTheButtons)
{
    TEST_SETTINGS_PORT port;
    port.quenlo = true;
    PAGE_UNDER_TEST<CSettingsControl_Folder> page(port);
    page.Start();
    // With quenlo set only the backup button is held off; the working folder's button is expected
    // to be enabled below.
    EXPECT_EQ(page.LastEnable(kBackupButton), 0);
    // The sibling tool's guard holds through later refreshes too.
    EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_STARTED).Run(*page.control);
    EXPECT_EQ(page.LastEnable(kBackupButton), 0);
    EXPECT_EQ(page.LastEnable(kWorkingButton), 1);

    port.quenlo = false;
    port.install = true;
    EVENT_SCRIPT().Add(ZEV_EVENT_DOWNLOAD_STARTED).Run(*page.control);
    // The changed port flags take effect when an event makes the page refresh, so each change here
    // is followed by one.
    EXPECT_EQ(page.LastEnable(kWorkingButton), 0);
    port.install = false;
    EVENT_SCRIPT().Add(ZEV_EVENT_INSTALL_DONE, 0).Run(*page.control);
    // With both flags cleared the backup button comes on for the first time in this test, which
    // shows that the guard is read anew and not remembered from Start.
    EXPECT_EQ(page.LastEnable(kBackupButton), 1);

    // A pause disables only the working folder's button.
    page.view->ClearCalls();
    EVENT_SCRIPT().Add(ZEV_EVENT_PAUSED).Run(*page.control);
    EXPECT_EQ(page.LastEnable(kWorkingButton), 0);
    // After ClearCalls, -1 means that no enable call for this button was recorded, which is
    // stricter than finding it still enabled.
    EXPECT_EQ(page.LastEnable(kBackupButton), -1);
    EVENT_SCRIPT().Add(ZEV_EVENT_RESUMED).Run(*page.control);
    EXPECT_EQ(page.LastEnable(kWorkingButton), 1);
}

TEST(FolderSettings, ChangeEventsRereadTheFolders)
{
    TEST_SETTINGS_PORT port;
    port.config["features/backuproot_optional"] = 0;
    PAGE_UNDER_TEST<CSettingsControl_Folder> page(port);
    page.Start();
    // With backuproot_optional off, Start leaves the backup line alone; the change event must
    // write it all the same.
    EXPECT_TRUE(page.view->CallsOf("SetItemText(1017").empty());
    // The port gets the new paths before the events run, since the page reads them from the port
    // when it is told of a change.
    port.workingDir = u"/mnt/big/quorvex/workingdir";
    port.backupDir = u"/mnt/b";
    EVENT_SCRIPT().Add(ZEV_EVENT_WORKING_DIR_CHANGED).Add(ZEV_EVENT_BACKUP_DIR_CHANGED).Run(*page.control);
    EXPECT_TRUE(page.Has("SetItemText(1018, \"[Working directory]: /mnt/big/quorvex/workingdir\")"));
    EXPECT_TRUE(page.Has("SetItemText(1017, \"[Backup directory]: /mnt/b\")"));
    EXPECT_TRUE(port.Called("FireEvent(9001B0,0)"));
}

// --- change-directory popup ------------------------------------------------------------

TEST(PopupChangeDir, ModeSelectsTheMessage)
{
    // Each part is a fragment that occurs in the text of its mode. An empty part marks modes
    // outside the known range, 5 and -1, which must leave the message item untouched.
    const std::pair<int, std::string> cases[] = {{0, "Read Only"},      {1, "subfolder"}, {2, "enough space"},
                                                 {3, "[Wrong folder."}, {5, ""},          {-1, ""}};
    for (const auto& [mode, part] : cases)
    {
        SCOPED_TRACE(mode);
        TEST_SETTINGS_PORT port;
        RECORDING_VIEW view;
        auto* control = new PopupChangeDirControl(&view, port);
        // The mode has to be set before OnViewCreated, as the message is checked right after that
        // call.
        control->SetMode(mode);
        control->RegisterItemIDs();
        control->OnViewCreated();
        const auto texts = view.CallsOf("SetItemText");
        if (part.empty())
        {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("SetItemText(1002, ", 0), 0u);
        EXPECT_NE(texts[0].find(part), std::string::npos) << texts[0];
    }
}

TEST(PopupChangeDir, ButtonsAskForAFolderOrEndTheProgram)
{
    for (int item : {1000, 1001})
    {
        TEST_SETTINGS_PORT port;
        RECORDING_VIEW view;
        auto* control = new PopupChangeDirControl(&view, port);
        // Registering the ids is enough for the commands to be recognised; the page's start is
        // left out, so the port's record holds the command's call alone.
        control->RegisterItemIDs();
        control->OnCommand(item, 0);
        EXPECT_EQ(port.calls,
                  (std::vector<std::string>{item == 1000 ? "FireEvent(90018D,0)" : "ExitProgram()"}));
        // Both buttons close the popup with 0, so the choice is passed on by the event or the exit
        // call and not by the result.
        EXPECT_EQ(view.CallsOf("EndView"), (std::vector<std::string>{"EndView(0)"}));
    }
}

// --- folder-move progress ----------------------------------------------------------------

struct MOVE_UNDER_TEST
{
    // The order of the members matters: the control is built from the view and the port and so
    // comes after them, and the port is destroyed last.
    TEST_SETTINGS_PORT port;
    RECORDING_VIEW view;
    ChangeDirProgressControl* control = new ChangeDirProgressControl(&view, port);

    // Sets the target first, because the title and the move itself depend on its kind and path.
    // When Start returns, the move has already been requested from the port.
    void Start(int kind)
    {
        control->SetTarget(u"/mnt/big", kind);
        control->RegisterItemIDs();
        control->OnViewCreated();
    }
};

TEST(ChangeDirProgress, StartHidesCancelAndMovesTheFolderOfItsKind)
{
    for (int kind : {0, 1})
    {
        MOVE_UNDER_TEST move;
        move.Start(kind);
        const auto& calls = move.view.Calls();
        // There is no way to cancel a running move, and OK stays disabled until the result
        // arrives.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowItem(1000, false)"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "EnableItem(1001, false)"), calls.end());
        EXPECT_EQ(move.view.CallsOf("SetTitleText"),
                  (std::vector<std::string>{kind == 0 ? "SetTitleText(\"[Changing working directory..]\")"
                                                      : "SetTitleText(\"[Changing backup directory..]\")"}));
        EXPECT_EQ(move.port.calls, (std::vector<std::string>{kind == 0 ? "MoveWorkingDirectory(/mnt/big)"
                                                                       : "MoveBackupDirectory(/mnt/big)"}));
        // The back end is given the control's shared completion. The result test below calls that
        // same object directly in place of a real move.
        EXPECT_EQ(move.port.lastCompletion, ChangeDirProgressControl::GetCompletion());
    }
}

TEST(ChangeDirProgress, OnlyUsableProgressMovesTheBar)
{
    MOVE_UNDER_TEST move;
    move.Start(0);
    // Keep holds the event data, so the script must live until Run has delivered it; the copies
    // made inside the lambda end with each call.
    EVENT_SCRIPT script;
    auto progress = [&](uint64_t total, uint64_t done, uint32_t code)
    {
        COPY_PROGRESS_DATA data;
        // The total comes before the completed amount, so progress(100, 40, 0) is 40 of 100 with a
        // status of 0.
        SetCopyProgress(data, 0, total, done);
        data.status = ZEVSTATUS(code);
        return script.Keep(data);
    };
    script.Add(ZEV_EVENT_COPY_PROGRESS, progress(100, 40, 0))
        .Add(ZEV_EVENT_COPY_PROGRESS, progress(0, 0, 0))
        .Add(ZEV_EVENT_COPY_PROGRESS, progress(100, 100, 0))
        .Add(ZEV_EVENT_COPY_PROGRESS, progress(100, 50, 0x10003))
        .Add(ZEV_EVENT_COPY_MESSAGE, script.Keep(WSTRING(WSTRING_LITERAL(u"Copying files"))));
    script.Run(*move.control);
    // Only the first report counts. The others have a total of zero, are already complete at 100
    // of 100, or carry the non-zero status 0x10003.
    EXPECT_EQ(move.view.CallsOf("SetProgress"),
              (std::vector<std::string>{"SetProgress(1003, 100, 40, 0, null, 0, 0)"}));
    EXPECT_EQ(move.view.CallsOf("GetProgressText"),
              (std::vector<std::string>{"GetProgressText(1003, 0, \"Copying files\")"}));
}

TEST(ChangeDirProgress, ResultShowsItsTextReloadsMovedPacksAndEnablesOk)
{
    struct CASE
    {
        int kind;
        uint32_t code;
        const char16_t* pack;
        const char* text;
        bool reload;
        bool changed;
    };
    // Reload is expected only when a working folder move succeeds and the pack lies inside the old
    // folder /data/maps. In /data/maps2/en.zip the ten matching characters are followed by 2 and
    // not by a slash, so it is outside. A backup move leaves the packs in place even if the path
    // is inside.
    const CASE cases[] = {
        {0, ZEVSTATUS_TRANSFER_SUCCESS.code, u"/data/maps/config/localization/en.zip",
         "Working directory has been changed successfully.", true, true},
        {0, ZEVSTATUS_TRANSFER_SUCCESS.code, u"/opt/quorvex/config/localization/zev/en.zip",
         "Working directory has been changed successfully.", false, true},
        // A sibling folder that merely starts with the same letters is not inside.
        {0, ZEVSTATUS_TRANSFER_SUCCESS.code, u"/data/maps2/en.zip", "Working directory has been changed",
         false, true},
        {1, ZEVSTATUS_TRANSFER_SUCCESS.code, u"/data/maps/en.zip", "Backup directory has been changed", false,
         true},
        {0, 0x10003, u"/data/maps/en.zip", "An error has occurred during working directory", false, false},
        {1, 0, u"", "An error has occurred during backup directory", false, false}, // success is 0x30000 only
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.text);
        MOVE_UNDER_TEST move;
        move.port.packPath = c.pack;
        move.Start(c.kind);
        // Removes what Start recorded, so the calls checked below belong to the result alone.
        move.port.calls.clear();
        move.view.ClearCalls();
        // The back end calls the completion on a thread of its own.
        std::thread([&] { ChangeDirProgressControl::GetCompletion()->Invoke(ZEVSTATUS(c.code), 0, 0); })
            .join();
        // The join has ended the other thread, so the result is already queued; it is handled
        // here, on the test's own thread, where the view is used.
        move.control->ProcessEvents();
        const auto texts = move.view.CallsOf("SetProgressText");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
        EXPECT_EQ(move.port.Called("ReloadLanguagePacks()"), c.reload);
        EXPECT_EQ(move.port.Called("FireEvent(900172,0)"), c.changed);
        // Enabling OK has to be the last call on the view, after the result text is in place, so
        // the popup cannot be closed before the outcome is shown.
        EXPECT_EQ(move.view.Calls().back(), "EnableItem(1001, true)");
        move.control->OnCommand(1001, 0);
        EXPECT_EQ(move.view.CallsOf("EndView"), (std::vector<std::string>{"EndView(1)"}));
    }
}
} // namespace
