// CCleanRestore: the window of the clean restore (template 229), a stepped
// popup: the introduction, the drive grid, the progress, the result and
// Next/Retry, Cancel and Finish. Its controller is CleanRestoreControl. UI
// thread only.
#pragma once

#include "pages/framework/stepped_popup.h"

struct BACKUP_RECORD;

class CCleanRestore : public CSteppedPopup
{
    DECLARE_DYNAMIC(CCleanRestore)
public:
    enum
    {
        IDD = 229,
        IDC_OK = 1,
        IDC_CANCEL = 2,
        IDC_FINISH = 1052,
        IDC_CHOICE_TEXT = 1205,
        IDC_RESULT_TEXT = 1182,
        IDC_INTRO = 1206,
        IDC_ANIMATION = 1133,
        IDC_PROGRESS = 1117,
        IDC_TEXT = 1209,
        IDC_EXCLAMATION = 1207,
        IDC_DRIVES = 1064,
    };

    explicit CCleanRestore(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    CPelloraGridCtrl& GetDrives() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;

    CPelloraButton m_finish;
    CPelloraLabel m_choice, m_result, m_intro;
    CPelloraImageStatic m_exclamation;
};

// Runs the clean restore of the record modally with its controller; its result.
int RunCleanRestore(const BACKUP_RECORD* record);
