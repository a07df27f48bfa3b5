// CarvioPopupControl, the partner-service synchronisation popup's controller:
// the introduction, the account form, the download of the chosen data with
// the partner download component and its write into the connected device,
// and the result. The download runs to its end within one "Next" on the UI
// thread, bounded by the component's timeouts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pages/extras/extras_port.h"
#include "pages/framework/page_control.h"

class ICARVIO_DL;

class CarvioPopupControl : public CPageControl
{
public:
    enum
    {
        ITEM_INFO = 0,
        ITEM_EMAIL_LABEL = 1,
        ITEM_PASSWORD_LABEL = 2,
        ITEM_EMAIL = 3,
        ITEM_PASSWORD = 4,
        ITEM_ADDRESS_BOOK = 5,
        ITEM_SPEED_CAMERAS = 6,
        ITEM_ROADBOOK = 7,
        ITEM_NEXT = 8,
        ITEM_CANCEL = 9,
        ITEM_PROGRESS = 10,
        ITEM_COUNT = 11,
    };
    enum
    {
        STEP_INTRO = 0,
        STEP_ACCOUNT = 1,
        STEP_DOWNLOAD = 2,
        STEP_RESULT = 3,
    };
    static constexpr int KIND_COUNT = 3;
    // The file of each kind below the device's root.
    static const char16_t* DeviceFile(int kind);

    explicit CarvioPopupControl(IView* view, EXTRAS_PORT& port = EXTRAS_PORT::Default());
    ~CarvioPopupControl() override;

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnEditChanged(int itemId, std::u16string text) override;

    void OnNext();
    void UpdateNextButton();
    // The component's progress: count's low 16 bits are the bar's upper end (below 1: 100). The page
    // event handler of the same name stays as the base has it.
    using CPageControl::OnDownloadProgress;
    ZEVSTATUS OnDownloadProgress(const ZEVSTATUS& status, intptr_t value, uintptr_t count);

    int GetStep() const { return mStep; }
    bool HasFailed() const { return mFailed; }
    const void* GetDownload(int kind) const { return mDownloads[kind].data; }
    uint32_t GetDownloadSize(int kind) const { return mDownloads[kind].size; }

private:
    struct DOWNLOAD
    {
        void* data = nullptr;
        uint32_t size = 0;
    };
    void SetStep(int step);
    void UpdateStep();
    void RunDownloads();
    void FreeDownloads();
    int Id(int index) const { return GetUIItemID(index); }
    std::u16string T(const char16_t* key) { return mPort.TranslateText(key); }

    EXTRAS_PORT& mPort;
    DOWNLOAD mDownloads[KIND_COUNT];
    ICARVIO_DL* mComponent = nullptr; // the repository's; given back by the destructor
    int mStep = STEP_INTRO;
    bool mFailed = false;
    std::u16string mFailure; // the result text after a failed run
    std::unique_ptr<ZEV_COMPLETION_FUNCTOR> mProgressCallback;
};
