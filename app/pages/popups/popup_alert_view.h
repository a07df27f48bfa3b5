// The content of a desktop alert.
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include "controls/pellora_label.h"
#include "pages/framework/dlg_control_handler.h"
#include "ui/kit_popup.h"

// The label of a desktop alert: a press on it counts as a press on the alert.
class CAlertLabel : public CPelloraLabel
{
public:
    std::function<void()> onPress;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The content of a desktop alert (templates 197 and 216): one line of text. A
// press anywhere in it brings the main window to the front, when there is one.
class CPopupEvent : public CBCGPPopupDlg
{
    DECLARE_DYNCREATE(CPopupEvent)
public:
    static constexpr UINT IDD = 197;
    static constexpr UINT IDD_MESSAGE = 216;
    CPopupEvent();
    ~CPopupEvent() override;
    BOOL OnInitDialog() override;
    void SetText(const std::u16string& text);
    IView* GetView();
    // Called with each alert once its text is set; tests save its picture there.
    static void SetShownHook(std::function<void(CPopupEvent&)> hook);
    // The alert window (corner, fading, closing itself) with this content; null when it could not be made.
    static CPopupEvent* ShowAlert(CWnd* owner, UINT templateId, const std::u16string& text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void BringMainWindowToFront();
    std::unique_ptr<CDlgControlHandler> m_viewPart;
    CAlertLabel m_label;
};
