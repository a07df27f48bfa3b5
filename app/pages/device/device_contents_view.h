// CDeviceContentsView: the window of the device-contents page (view 3, template
// 249): the world map with its colour legend, the region list, the details
// panel with the package list that slides in from the right, the information,
// status and no-fit texts and five buttons. It turns the controller's IView
// calls into controls and forwards clicks, list changes, timers and the map's
// messages to the controller. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_info_box.h"
#include "controls/pellora_label.h"
#include "controls/text_with_hyperlinks.h"
#include "controls/visual_manager.h"
#include "pages/device/imagemap.h"
#include "pages/framework/page_view_base.h"

// A list of names joined by ", " cut at a whole name to fit width: the names that fit, then ", …"; empty
// when even the first name does not fit (the cell then cuts it as any other). measure gives a text's width.
std::u16string ElideNameList(const std::u16string& names, int width,
                             const std::function<int(const std::u16string&)>& measure);

// The region list: region keys -3 first, then -4, the others, and -1 last.
class CRegionGridCtrl : public CPelloraGridCtrl
{
public:
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
};

// The package list, grouped by the item name the controller gives for a row.
class CPackageGridCtrl : public CPelloraGridCtrl
{
public:
    void SetControls(IControls* controls) { m_controls = controls; }
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetItemGroupCaption(int column, CBCGPGridItem* item) override;

private:
    CString GroupName(const CBCGPGridRow* row);
    IControls* m_controls = nullptr;
};

// A skinned window too: its children draw over its cached page background.
class CDeviceContentsView : public CPageViewBase, public ISkinnedWindow
{
    DECLARE_DYNCREATE(CDeviceContentsView)
public:
    enum
    {
        IDD = 249,
        IDC_INFO_PANEL = 1150,
        IDC_INFO_TEXT = 1124,
        IDC_STATUS_TEXT = 1149,
        IDC_DETAILS_TITLE = 1314,
        IDC_INSTALL = 1051,
        IDC_HIDE_DETAILS = 1052,
        IDC_SYSTEM_UPDATES = 1053,
        IDC_MORE = 1111,
        IDC_BROWSE = 1054,
        IDC_MAP = 1264,
        IDC_LEGEND = 1321,
        IDC_NOFIT_PICTURE = 1322,
        IDC_FRAME = 1323,
        IDC_NO_CONTENTS = 1324,
        IDC_NOFIT_TEXT = 1325,
        IDC_BUSY = 1139,
        IDC_REGION_LIST = 1064,
        IDC_PACKAGE_LIST = 1104,
    };
    static constexpr UINT_PTR TIMER_SLIDE = 145;
    static constexpr UINT_PTR TIMER_REGION_LIST = 1233;
    static constexpr UINT_PTR TIMER_PACKAGE_LIST = 6254;

    CDeviceContentsView();
    ~CDeviceContentsView() override;

    void OnInitialUpdate() override;
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override;
    Kind GetSkinnedKind() const override { return kPageView; }
    void RefreshPage() override;

    CImagemap& GetMap() { return m_map; }
    CRegionGridCtrl& GetRegionList() { return m_regionList; }
    CPackageGridCtrl& GetPackageList() { return m_packageList; }
    CPelloraInfoBox& GetLegend() { return m_legend; }
    bool IsPanelOpen() const { return m_panelOpen; }
    bool IsSliding() const { return m_sliding; }

    // The IView operations of this page (its view part forwards them).
    int ControlId(int index) const;
    void BeginFill(int listId);
    void AddRow(int listId, const void* record);
    void EndFill(int listId);
    void CheckStates(std::vector<LIST_CHECK_STATE>* out);
    bool SlideOpen();
    bool SlideClose();
    bool Step();
    void LoadMapDescription(const void* description);
    void BuildLegend();
    void SetRegionState(int hotspotId, int state);
    void ShowBusy(bool show);
    void SetTextColour(int itemId, COLORREF colour);
    void SetText(int itemId, const std::u16string& text);

protected:
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnGridItemChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnMapSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnMapSelected2(WPARAM wParam, LPARAM lParam);
    LRESULT OnMapSelected3(WPARAM wParam, LPARAM lParam);
    LRESULT OnMapHovered(WPARAM wParam, LPARAM lParam);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    IControls* Controls();
    bool OverMap(CPoint client) const;
    void MoveGroup(bool regionGroup, int dx);
    int Left(CWnd& wnd);
    // Right steps of the slide are at most this long; left ones a fifth of the way.
    static constexpr int kSlideRightCap = 90;

    CPelloraButton m_install, m_hideDetails, m_systemUpdates, m_more, m_browse;
    CPelloraLabel m_infoText, m_statusText, m_detailsTitle, m_noContents;
    CPelloraImageStatic m_noFitPicture, m_frame, m_infoPanel, m_busy;
    CPelloraInfoBox m_legend;
    // The map states beyond keep and update that some region shows (bit per state), so that
    // the legend names every colour on the map.
    CMytextWithHyperlinks m_noFitText;
    CImagemap m_map;
    CRegionGridCtrl m_regionList;
    CPackageGridCtrl m_packageList;
    // The texts' colours: the renderers read them through their addresses.
    COLORREF m_infoColour = 0, m_statusColour = 0, m_titleColour = 0, m_noContentsColour = 0;
    bool m_sliding = false;
    bool m_panelOpen = false;
    std::u16string m_titleKey;
    int m_slideOffset = 500;
    int m_restX = 30;
    int m_regionTargetX = 30;
    int m_packageTargetX = 30;
};

// Lets the page factory build this page for view 3.
void RegisterDeviceContentsPage();
