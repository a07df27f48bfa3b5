// The about box (version, configuration, update server, licence) and its run.
// UI thread only.
#pragma once

#include <functional>
#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

// A label of the about box that reports a double click.
class CAboutLabel : public CPelloraLabel
{
public:
    std::function<void()> onDoubleClick;

protected:
    void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CPopupAbout : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 246;
    explicit CPopupAbout(CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnClose();
    void OnLicence();
    void OnServer();
    void OnUpdateNote();
    DECLARE_MESSAGE_MAP()

private:
    void Send(int id);
    void AlignValueRows();
    void AlignWithTheUpdatePanel();
    CPelloraImageStatic m_picture;
    CAboutLabel m_labels[5]; // 1286 to 1290
    CPelloraButton m_server;
    CPelloraButton m_updateNote;
    CPelloraLabel m_notice;
    CPelloraButton m_licence;
    CPelloraButton m_close;
};

int RunAboutPopup(CWnd* owner);
