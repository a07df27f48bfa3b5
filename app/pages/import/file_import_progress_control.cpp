#include "pages/import/file_import_progress_control.h"

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "baselib/events/zev_events.h"

namespace
{
class IMPORT_DONE_FUNCTOR final : public ZEV_COMPLETION_FUNCTOR
{
public:
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        ZEVR_FireEvent(nullptr, ZEV_EVENT_IMPORT_DONE, intptr_t(status.code), nullptr);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
};

class IMPORT_STEP_FUNCTOR final : public ZEV_COMPLETION_FUNCTOR
{
public:
    // value is the address of the back end's DATA_PROGRESS, which the page framework copies during the call.
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t value, uintptr_t) override
    {
        ZEVR_FireEvent(nullptr, ZEV_EVENT_IMPORT_PROGRESS, value, nullptr);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
};

enum
{
    ITEM_CANCEL = 0,
    ITEM_OK = 1,
    ITEM_PICTURE = 2,
    ITEM_PANEL = 0, // the progress operations' control
};
} // namespace

ZEV_COMPLETION_FUNCTOR* FileImportProgressControl::GetDoneCallback()
{
    static IMPORT_DONE_FUNCTOR callback;
    return &callback;
}

ZEV_COMPLETION_FUNCTOR* FileImportProgressControl::GetProgressCallback()
{
    static IMPORT_STEP_FUNCTOR callback;
    return &callback;
}

FileImportProgressControl::FileImportProgressControl(IView* view, IMPORT_PORT& port)
    : CMyProgressDlgControl(view), m_port(port)
{
}

void FileImportProgressControl::SetFiles(const std::list<std::u16string>* files, const std::u16string& folder)
{
    m_pImportFiles = files;
    m_folder = folder;
}

void FileImportProgressControl::OnViewCreated()
{
    IView* view = m_progressView;
    if (view == nullptr)
        return;
    view->ShowItem(GetUIItemID(ITEM_CANCEL), false);
    view->EnableItem(GetUIItemID(ITEM_OK), false);
    ASSERT_AS(m_pImportFiles != nullptr, "m_pImportFiles != 0");
    // The back end calls the done callback exactly once, also for an import it refuses at once (no files,
    // no device, a name that would leave the device's folder), so OK is always enabled in the end.
    m_port.ImportFile(&m_folder, m_pImportFiles, GetDoneCallback(), GetProgressCallback());
}

void FileImportProgressControl::OnCommand(int itemId, int)
{
    if (GetCtrlItemID(itemId) == ITEM_OK)
    {
        if (m_progressView != nullptr)
            m_progressView->EndView(1);
        return;
    }
    // Nothing interrupts an import: Cancel is hidden, Escape does nothing.
    ASSERT_AS(false, "0");
}

void FileImportProgressControl::OnImportProgress(DATA_PROGRESS* progress)
{
    if (progress != nullptr && m_progressView != nullptr)
    {
        const std::u16string label = m_port.TranslateText(u"Importing");
        m_progressView->SetProgress(ITEM_PANEL, progress->overallTotal.Value(), progress->overallDone.Value(),
                                    reinterpret_cast<uintptr_t>(label.c_str()), progress->GetOperationText(),
                                    0, 0);
    }
    delete progress;
}

void FileImportProgressControl::OnImportDone(const ZEVSTATUS& status)
{
    IView* view = m_progressView;
    if (view == nullptr)
        return;
    view->SetProgressText(ITEM_PANEL,
                          m_port
                              .TranslateText(status.code == ZEVSTATUS_SYSTEM_SUCCESS.code
                                                 ? u"The new files have been imported successfully."
                                                 : u"An error has occurred during importing the files.")
                              .c_str());
    // Nothing moves any more: the animation goes.
    view->ShowItem(GetUIItemID(ITEM_PICTURE), false);
    view->EnableItem(GetUIItemID(ITEM_OK), true);
}
