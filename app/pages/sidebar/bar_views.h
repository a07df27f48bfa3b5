// The windows of the two bars: CTopToolbar, the menu bar across the top with
// the connect, login, about and help buttons, and CStatusLine, the bar along
// the bottom with two status lines, the busy animation, the page-loading bar
// and the history button. Each carries the IView its controller drives and
// drains the controller's events every 200 ms. Buttons send their command ids
// to the bar's parent (the main frame). UI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "pages/framework/iview.h"
#include "pages/sidebar/status_line_control.h"
#include "pages/sidebar/top_toolbar_control.h"
#include "ui/wnd.h"

class CTopToolbar : public CWnd
{
public:
    CTopToolbar();
    ~CTopToolbar() override;
    // The window, its buttons, then the controller's start (it must be attached).
    BOOL CreateBar(CWnd* parent, UINT id);
    IView* GetView();
    // The button of a command id, or null.
    CPelloraButton* GetButton(int commandId);
    // Places the buttons for the current width (the skin's positions).
    void Layout();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    std::unique_ptr<VIEW_PART> m_view;
    // Item order: login, help, about, connect.
    std::array<CPelloraButton, 4> m_buttons;
};

class CStatusLine : public CWnd
{
public:
    static constexpr int IDC_LINE1 = 1181;
    static constexpr int IDC_LINE2 = 1182;
    static constexpr int kHeight = 42;

    CStatusLine();
    ~CStatusLine() override;
    BOOL CreateBar(CWnd* parent, UINT id);
    IView* GetView();
    const std::u16string& GetLineText(int line) const;
    bool IsBusyShown() const;
    bool IsLoadingBarShown() const;
    CPelloraButton& GetHistoryButton() { return m_history; }
    void Layout();
    void TranslateHistoryCaption();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    friend class VIEW_PART;
    std::unique_ptr<VIEW_PART> m_view;
    std::u16string m_lines[2];
    CPelloraImageStatic m_busy;
    CPelloraButton m_history;
    STATUS_LINE_PROGRESS m_progress;
    bool m_initialized = false;
};
