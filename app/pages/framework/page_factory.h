// The pages of the main window by view id, and what stands in for a page that
// this build does not have yet: a small page that says so, with a plain page
// controller that drains its events like any other.
#pragma once

#include <string>

#include "pages/framework/iview.h"
#include "ui/afx.h"

enum PAGE_VIEW_ID
{
    PAGE_VIEW_HOME = 1,
    PAGE_VIEW_CATALOGUE = 2,
    PAGE_VIEW_UPDATES = 3, // simple updates or device contents, by design/installer1_showpackages
    PAGE_VIEW_BACKUP = 4,
    PAGE_VIEW_TRANSFER = 5,
    PAGE_VIEW_SETTINGS = 6,
    PAGE_VIEW_EXTRAS = 7,
    PAGE_VIEW_SIDEBAR = 8,
};

// The view class the frame and the view manager create for a view id; null for
// an id without a page. View 3's choice is read from the configuration.
CRuntimeClass* GetPageViewClass(int viewId);

// A page built by a library of its own: its view class and what attaches and
// starts its controller on a new view. The page's library registers it at
// start (before the frame is made); an id without one gets the stand-in.
using PAGE_CONTROL_MAKER = void (*)(CWnd* view);
void RegisterPageView(int viewId, CRuntimeClass* viewClass, PAGE_CONTROL_MAKER makeControl);

// The page's name as the not-available page shows it; empty for other ids.
std::u16string GetPageName(int viewId, bool showPackages);

// design/installer1_showpackages: view 3 is the simple updates page (true) or
// the device contents page.
bool PageShowsPackages();

// The stand-in page: its name and one line saying it is not available.
class CNotAvailableView : public CView, public IView
{
    DECLARE_DYNCREATE(CNotAvailableView)
public:
    static constexpr UINT_PTR kDrainTimer = 67432;

    // Which page the view stands for; set by the factory.
    void SetPage(int viewId, std::u16string name);
    int GetPageId() const { return m_pageId; }
    const std::u16string& GetPageName() const { return m_name; }
    // The line under the name.
    static std::u16string GetNotice() { return u"This page is not available in this version."; }

    // Starts the controller: the drain timer, then its item ids and its start.
    void StartControl();

    // IView: the page has no items.
    int GetControlId(int index) override;
    void SetTimer(int timerId, int periodMs) override { CWnd::SetTimer(UINT_PTR(timerId), UINT(periodMs)); }
    void KillTimer(int timerId) override { CWnd::KillTimer(UINT_PTR(timerId)); }
    void RefreshView() override { Invalidate(); }
    bool IsViewInitialized() override { return IsWindow() != FALSE; }

    void OnDraw(CDC* dc) override;

protected:
    void OnTimer(UINT_PTR id);
    void OnDestroy();

private:
    int m_pageId = 0;
    std::u16string m_name;

    DECLARE_MESSAGE_MAP()
};
