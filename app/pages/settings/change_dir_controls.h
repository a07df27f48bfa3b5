// The folder popups' controllers: PopupChangeDirControl (the working folder
// cannot be used: choose another or end the program) and
// ChangeDirProgressControl (moves the working or backup folder through the
// back end and shows the copy progress and the result). UI thread only.
#pragma once

#include <optional>
#include <string>

#include "pages/framework/progress_dialog.h"
#include "pages/settings/settings_port.h"

class PopupChangeDirControl : public CPageControl
{
public:
    enum
    {
        ITEM_CHANGE = 0,
        ITEM_EXIT = 1,
        ITEM_TEXT = 2,
    };
    explicit PopupChangeDirControl(IView* view, SETTINGS_PORT& port = SETTINGS_PORT::Default());

    // 0 read-only folder, 1 inside a folder in use, 2 not enough space, 3 other; set before the popup runs.
    void SetMode(int mode) { mMode = mode; }
    int GetMode() const { return mMode; }

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;

private:
    SETTINGS_PORT& mPort;
    int mMode = 3;
};

class ChangeDirProgressControl : public CMyProgressDlgControl
{
public:
    explicit ChangeDirProgressControl(IView* view, SETTINGS_PORT& port = SETTINGS_PORT::Default());

    // kind 0 moves the working folder (the current one is kept as the previous), any other the backup folder.
    void SetTarget(const std::u16string& target, int kind);

    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnCopyProgress(COPY_PROGRESS_DATA* data) override;
    void OnCopyMessage(WSTRING* text) override;
    void OnDirMoveDone(const ZEVSTATUS& status) override;

    // The back end's completion: fires ZEV_EVENT_DIR_MOVE_DONE with the status's code. It holds no
    // state of the popup, so a call still returning on the back end's thread after the popup ended is safe.
    static ZEV_COMPLETION_FUNCTOR* GetCompletion();

private:
    SETTINGS_PORT& mPort;
    std::optional<std::u16string> m_workingDir;
    int mKind = 0;
    std::u16string mPreviousWorkingDir;
};
