// CDwloadContacts: the window of the contacts download popup (template
// 231): the introduction and result text, the folder question and grid, the
// progress panel and the forward and Cancel buttons. Its controller is
// DownloadContactsControl. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"

class CDwloadContacts : public CMyModalDialog
{
    DECLARE_DYNAMIC(CDwloadContacts)
public:
    enum
    {
        IDD = 231,
        IDC_FORWARD = 1,
        IDC_CANCEL = 2,
        IDC_INFO = 1215,
        IDC_QUESTION = 1216,
        IDC_ANIMATION = 1133,
        IDC_BAR = 1117,
        IDC_CAPTION = 1214,
        IDC_FOLDERS = 1064,
    };

    explicit CDwloadContacts(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter and Escape (and the close box) act only as the button they stand for, while it is offered.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CPelloraGridCtrl& GetFolders() { return m_folders; }
    CPelloraProgressBar& GetPanel() { return m_panel; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    void SendCommand(int id);

    CPelloraButton m_forward, m_cancel;
    CPelloraLabel m_info, m_question;
    CPelloraImageStatic m_animation;
    CPelloraProgressBar m_panel;
    CPelloraGridCtrl m_folders;
    bool m_setUp = false;
};

// Runs the contacts download popup modally with its controller; its result.
int RunContactsPopup();
