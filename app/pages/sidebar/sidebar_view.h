// CSideBar: the side bar's window, at the left of the main window: seven
// module buttons that work as one radio group and, under them, the device
// text. Its view part maps the controller's logical items to the dialog items
// and stacks the visible buttons from the Home button's place, 8 px apart.
// The page factory builds it for view 8 with CSideBarControl. UI thread only.
#pragma once

#include <array>
#include <memory>

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/page_view_base.h"

class CSideBar : public CPageViewBase
{
    DECLARE_DYNCREATE(CSideBar)
public:
    static constexpr UINT IDD = 160;
    static constexpr int IDC_HOME = 1110;
    static constexpr int IDC_CATALOG = 1331;
    static constexpr int IDC_DEVICE = 1132;
    static constexpr int IDC_BACKUP = 1113;
    static constexpr int IDC_TRANSFER = 1161;
    static constexpr int IDC_SETTINGS = 1115;
    static constexpr int IDC_EXTRAS = 1212;
    static constexpr int IDC_INFO = 1124;

    CSideBar();
    ~CSideBar() override;

    // Checks the button of view id page (1-7) and unchecks the others, also
    // while a button is disabled.
    void SelectPageButton(int page);
    // The checked button's place in the group (0 Home .. 6 Extras).
    int GetRadioIndex() const { return m_radioIndex; }
    // The logical item's dialog item; 0 (reported) for an unknown index.
    static int ControlIdOf(int index);
    CPelloraButton* GetButton(int dialogId);
    CPelloraLabel& GetInfoLabel() { return m_info; }

    void OnInitialUpdate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Stacks the visible buttons of the list (a SIDEBAR_BUTTON_LIST).
    void LayoutButtons(const void* list);
    void Reskin();
    // The skin's paddings of each button's key (left 10 and no other by default).
    void ApplyPaddings();

protected:
    void OnTimer(UINT_PTR id);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    void UpdateRadioIndex();

    // Group order: Home, Catalogue, Device, Backup, Transfer, Settings, Extras.
    std::array<CPelloraButton, 7> m_buttons;
    CPelloraLabel m_info;
    int m_radioIndex = 0;
    CRect m_homeRect;
    int m_rowStep = 0;
    bool m_registered = false; // the controls are in the view part's resizer
    bool m_painted = false;
};
