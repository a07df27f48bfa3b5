// DownloadContactsControl, the contacts download popup's controller: the
// introduction, the choice of the contacts folder, the download's progress
// and its result, the back end doing the work on its own threads. Its
// callbacks only fire events; everything else runs on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pages/extras/extras_port.h"
#include "pages/framework/page_control.h"

class DownloadContactsControl : public CPageControl
{
public:
    enum
    {
        ITEM_FORWARD = 0,
        ITEM_CANCEL = 1,
        ITEM_INFO = 2,
        ITEM_QUESTION = 3,
        ITEM_ANIMATION = 4,
        ITEM_BAR = 5,
        ITEM_CAPTION = 6,
        ITEM_GRID = 7,
        ITEM_COUNT = 8,
    };
    enum
    {
        STEP_INTRO = 0,
        STEP_FOLDERS = 1,
        STEP_DOWNLOAD = 2,
        STEP_DONE = 3,
        STEP_FAILED = 4,
    };

    explicit DownloadContactsControl(IView* view, EXTRAS_PORT& port = EXTRAS_PORT::Default());
    ~DownloadContactsControl() override;

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;
    void OnListSelCleared(int listId) override;

    void OnContactsProgress(intptr_t p1) override;
    void OnContactsDone(const ZEVSTATUS& status) override;
    void OnContactsFailed(intptr_t p1) override;
    void OnContactsFinished(CONTACTS_RESULT_DATA* data) override;

    int GetStep() const { return mStep; }
    unsigned GetFolderIndex() const { return mFolderIndex; }
    const std::u16string& GetMessage() const { return mMessage; }

private:
    void SetStep(int step);
    void UpdateStep();
    bool ChooseFolder();
    void RequestFolders();
    void StartDownload();
    void ShowFailure(uint32_t code);
    int Id(int index) const { return GetUIItemID(index); }
    std::u16string T(const char16_t* key) { return mPort.TranslateText(key); }

    // Back-end callbacks (any thread): each fires the matching popup event.
    ZEVSTATUS OnFoldersReady(const ZEVSTATUS& status, intptr_t value, uintptr_t extra);
    ZEVSTATUS OnDownloadDone(const ZEVSTATUS& status, intptr_t value, uintptr_t extra);
    ZEVSTATUS OnBackendProgress(ZEVEventType type, intptr_t value, uintptr_t extra);
    ZEVSTATUS OnBackendFailure(ZEVEventType type, intptr_t value, uintptr_t extra);

    EXTRAS_PORT& mPort;
    unsigned mFolderIndex = 0;
    int mStep = STEP_INTRO;
    std::u16string mMessage; // the failure text step 4 shows
    // The list the back end fills; kept here so a popup closed before it arrives frees it.
    std::unique_ptr<std::vector<std::u16string>> mFolders;
    std::unique_ptr<ZEV_COMPLETION_FUNCTOR> mDoneCallback;
    std::unique_ptr<ZEV_COMPLETION_FUNCTOR> mFoldersCallback;
    std::unique_ptr<ZEV_EVENT_FUNCTOR> mProgressSubscriber;
    std::unique_ptr<ZEV_EVENT_FUNCTOR> mFailureSubscriber;
};
