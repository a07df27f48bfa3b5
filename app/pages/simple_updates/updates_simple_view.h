// CUpdatesSimpleView (form template 257): the window of the simple updates
// page, view 3 while design/installer1_showpackages is on. A framed picture
// area holds the message (whether new packages wait, and their names) and the
// busy picture; Install, More... and System updates... sit below it. It
// carries out its controller's IView calls and reports clicks and timer ticks.
// UI thread only.
#pragma once

#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/visual_manager.h"
#include "pages/framework/page_view_base.h"

// A skinned window too: its children draw over its cached page background.
class CUpdatesSimpleView : public CPageViewBase, public ISkinnedWindow
{
    DECLARE_DYNCREATE(CUpdatesSimpleView)
public:
    enum
    {
        IDD = 257,
        IDC_PICTURE = 1150,
        IDC_MESSAGE = 1124,
        IDC_BUSY = 1139,
        IDC_MORE = 1052,
        IDC_SYSTEM_UPDATES = 1053,
        IDC_INSTALL = 1051,
    };

    CUpdatesSimpleView();
    ~CUpdatesSimpleView() override;

    void OnInitialUpdate() override;
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override;
    Kind GetSkinnedKind() const override { return kPageView; }

    CPelloraLabel& GetMessage() { return m_message; }
    const std::u16string& GetTitleKey() const { return m_titleKey; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    IControls* Controls();
    void SetupButtons();
    void ApplySkin();

    CPelloraLabel m_message;
    CPelloraButton m_install;
    CPelloraButton m_more;
    CPelloraButton m_systemUpdates;
    CPelloraImageStatic m_picture;
    std::u16string m_titleKey;
};

// Lets the page factory build this page for view 3 (with design/installer1_showpackages on).
void RegisterSimpleUpdatesPage();
