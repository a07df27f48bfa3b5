// CDwloadContacts: the window of the contacts download popup (template
// 231), a stepped popup: the introduction and result text, the folder
// question and grid, the progress panel and the forward and Cancel buttons.
// Its controller is DownloadContactsControl. UI thread only.
#pragma once

#include "pages/framework/stepped_popup.h"

class CDwloadContacts : public CSteppedPopup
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

    CPelloraGridCtrl& GetFolders() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;

    CPelloraLabel m_info, m_question;
    bool m_setUp = false;
};

// Runs the contacts download popup modally with its controller; its result.
int RunContactsPopup();
