// CCleanRestore: the window of the clean restore (template 229): the
// introduction, the drive grid, the progress, the result and Next/Retry,
// Cancel and Finish. Its controller is CleanRestoreControl. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"

struct BACKUP_RECORD;

class CCleanRestore : public CMyModalDialog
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
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CPelloraGridCtrl& GetDrives() { return m_drives; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    void SendCommand(int id);

    CPelloraButton m_ok, m_cancel, m_finish;
    CPelloraLabel m_choice, m_result, m_intro;
    CPelloraImageStatic m_animation, m_exclamation;
    CPelloraProgressBar m_panel;
    CPelloraGridCtrl m_drives;
};

// Runs the clean restore of the record modally with its controller; its result.
int RunCleanRestore(const BACKUP_RECORD* record);
