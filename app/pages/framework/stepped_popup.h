// CSteppedPopup: the base of the popups that lead through steps with their
// forward (IDOK) and Cancel (IDCANCEL) buttons: texts, a list, a progress
// panel with its animation. Their buttons reach the controller only while
// offered (Enter and Escape too), and its view part serves the texts, the
// list's frame and the progress. UI thread only.
#pragma once

#include <initializer_list>
#include <vector>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"

class CSteppedPopup : public CMyModalDialog
{
    DECLARE_DYNAMIC(CSteppedPopup)
public:
    static constexpr int IDC_ANIMATION = 1133;

    // The popup's items: the panel's text and bar, the list's id and any
    // buttons besides the forward and Cancel ones.
    struct ITEMS
    {
        int panelText;
        int panelBar;
        int list;
        std::vector<int> moreButtons;
    };

    // The view part of a stepped popup: its controller's ids by index, the
    // popup's labels, the list's frame and the progress panel.
    class CStepViewPart : public CViewPart
    {
    public:
        CStepViewPart(CSteppedPopup* popup, int templateId, std::vector<int> ids);
        int GetControlId(int index) override;
        void SetItemText(int itemId, std::u16string text) override;
        void BeginFillList(int) override;
        void EndFillList(int) override;
        bool HasListSelection(int) override;
        void SetProgressText(int, const char16_t* text) override;
        std::u16string GetProgressText(int, int status, const char16_t* text) override;
        void ShowProgress(int) override;
        void HideProgress(int) override;
        void SetTitleText(std::u16string text) override { SetTitle(text); }

    protected:
        CSteppedPopup* m_popup;

    private:
        std::vector<int> m_ids;
    };

    // panelMode: the progress panel's figures (CPelloraProgressBar::kSizes, ...).
    CSteppedPopup(UINT templateId, CWnd* parent, std::unique_ptr<CStepViewPart> viewPart, int panelMode,
                  ITEMS items);

    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CPelloraGridCtrl& GetList() { return m_list; }
    CPelloraProgressBar& GetPanel() { return m_panel; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // The skinned buttons (the forward and Cancel ones among them), the labels
    // the controller writes, the panel, the animation and the list with its
    // columns (listTop from the top, 80 from the bottom, listMargin at its sides).
    void SetUpSteps(std::initializer_list<CPelloraButton*> buttons,
                    std::initializer_list<CPelloraLabel*> labels, const GridColumnInfo* columns, int listTop,
                    int listMargin);
    // Once the items are laid out: the controller starts and learns the window is up.
    void StartSteps();
    void SendCommand(int id);

    CPelloraButton m_forward, m_cancel;
    CPelloraImageStatic m_animation;
    CPelloraProgressBar m_panel;
    CPelloraGridCtrl m_list;

private:
    ITEMS m_items;
    std::vector<CPelloraLabel*> m_labels;
};
