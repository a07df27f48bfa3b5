// FileImportProgressControl: the import progress popup's controller. It starts
// the back end's import of the files the import popup chose, shows each step
// in the progress panel and the result at the end; OK, enabled only then,
// closes the popup. The import cannot be cancelled. UI thread only.
#pragma once

#include <list>
#include <string>

#include "pages/framework/progress_dialog.h"
#include "pages/import/import_port.h"

class FileImportProgressControl : public CMyProgressDlgControl
{
public:
    explicit FileImportProgressControl(IView* view, IMPORT_PORT& port = IMPORT_PORT::Default());

    // The files (full paths; the list is not copied and must outlive the popup) and the folder they came
    // from.
    void SetFiles(const std::list<std::u16string>* files, const std::u16string& folder);

    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnImportProgress(DATA_PROGRESS* progress) override;
    void OnImportDone(const ZEVSTATUS& status) override;

    // The back end's callbacks: they only fire ZEV_EVENT_IMPORT_DONE and ZEV_EVENT_IMPORT_PROGRESS and hold
    // nothing of the popup, so a call still running on the back end's thread after the popup ended is safe.
    static ZEV_COMPLETION_FUNCTOR* GetDoneCallback();
    static ZEV_COMPLETION_FUNCTOR* GetProgressCallback();

private:
    IMPORT_PORT& m_port;
    std::u16string m_folder;
    const std::list<std::u16string>* m_pImportFiles = nullptr;
};
