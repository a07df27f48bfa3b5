// RootSwUpdateProgressControl: the controller of the system-files update page.
// It explains the update the back end asks for, starts it when the user agrees
// (or lets the user decline when the request allows), shows its progress and
// reports its end or its failure. The installer's calls run on worker threads;
// the page never waits for them. A request that finds no room on the pendrive
// or the device only explains that, and OK then closes the page.
#pragma once

#include <cstdint>
#include <string>

#include "backend/install_records.h"
#include "pages/framework/page_control.h"

// What the page asks of the shell and the back end; tests script it.
class ROOTSW_PROGRESS_PORT
{
public:
    virtual ~ROOTSW_PROGRESS_PORT() = default;

    virtual std::u16string TranslateText(const std::u16string& key);
    virtual std::u16string GetUpdateFinishedText();
    virtual void EnableMainWindow(bool enable);
    // The installer's calls on a worker: 0 start the update, 1 cancel it,
    // 2 the device went away.
    virtual void StartJob(int job);

    static ROOTSW_PROGRESS_PORT& Default();
};

class RootSwUpdateProgressControl : public CPageControl
{
public:
    enum ITEM : int
    {
        ItemOk = 0,
        ItemCancel = 1,
        ItemBar = 2,
        ItemCaption = 3,
        ItemMessage = 4,
    };
    enum STATE : int
    {
        StateWaiting = 0,
        StateRunning = 1,
        StateNoSpace = 2,
        StateFailed = 3,
    };
    enum JOB : int
    {
        JobStart = 0,
        JobCancel = 1,
        JobDeviceLost = 2,
    };

    // port null: the default port.
    explicit RootSwUpdateProgressControl(IView* view, ROOTSW_PROGRESS_PORT* port = nullptr);

    // Copies what the page needs of the request; before the view exists.
    void SetRequest(const ROOTSW_UPDATE_REQUEST& request);

    int GetState() const { return m_state; }
    bool IsFinished() const { return m_finished; }
    bool IsClosed() const { return m_closed; }

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;

    // Event handlers.
    void OnRootSwProgress(intptr_t p1, DATA_PROGRESS* progress) override;
    void OnRootSwError(ZEVSTATUS* status) override;
    void OnRootSwDone() override;
    void OnDeviceDisconnected() override;

private:
    int Item(int index) { return GetUIItemID(index); }
    std::u16string Tr(const std::u16string& key) { return m_port->TranslateText(key); }
    void ClosePage();

    int m_state = StateWaiting;
    uint32_t m_mode = 0;
    uint32_t m_spaceKind = 2;
    uint32_t m_cancelAllowed = 0;
    std::u16string m_description;
    bool m_finished = false;
    // Set once the page has ended, so a late command or event ends it no second time.
    bool m_closed = false;
    IView* m_view = nullptr;
    ROOTSW_PROGRESS_PORT* m_port = nullptr;
};
