// CInstallMoreView: the window of the basic install wizard (template 242). A
// modal dialog with the world map and its legend, the storage bar on its
// panel with the size texts, the region list with an action button per row,
// and the details list that slides in over the region list. It carries out
// what its controller (InstallMoreControl) asks through IView and reports
// every click, list notification, map message and timer tick back to it; it
// decides nothing itself. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/grid_items.h"
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_info_box.h"
#include "controls/pellora_label.h"
#include "controls/text_with_hyperlinks.h"
#include "pages/device/device_contents_view.h"
#include "pages/device/imagemap.h"
#include "pages/framework/modal_dialog.h"
#include "pages/install_progress/space_info_bar.h"

class CPelloraTooltip;

// The action cell of a region row: a button with the region's choice as its
// caption, filled with the choice's colour.
class CActionButtonItem : public CButtonItem
{
public:
    CActionButtonItem(const CString& caption, DWORD_PTR data) : CButtonItem(caption, data) {}
    void OnDrawValue(CDC* dc, CRect rect) override;

    // The fill set and the text colour the cell's background stands for
    // (exposed for tests); the fill key is null for no fill.
    struct LOOK
    {
        const char* fill = nullptr;
        COLORREF text = 0;
    };
    static LOOK LookOf(COLORREF background);
};

// The region list: sizes in column 2 larger first, region keys -3, -4 first
// and -1 last in column 0, the grid's own order otherwise.
class CRegionListGrid : public CPelloraGridCtrl
{
public:
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
};

class CInstallMoreView : public CMyModalDialog
{
    DECLARE_DYNCREATE(CInstallMoreView)
public:
    enum
    {
        IDD = 242,
        IDC_APPLY = 1051,
        IDC_ADVANCED = 1263,
        IDC_ZOOM = 1052,
        IDC_HIDE_DETAILS = 1053,
        IDC_UPGRADE_ALL = 1054,
        IDC_CANCEL = 2,
        IDC_INTRO = 1149,
        IDC_REGION_INFO = 1293,
        IDC_LEGEND = 1321,
        IDC_MAP = 1264,
        IDC_PANEL = 1140,
        IDC_SIZE_CAPTION = 1270,
        IDC_STORAGE_BAR = 1277,
        IDC_SIZE_TEXT = 1274,
        IDC_WARNING = 1276,
        IDC_BUSY = 1139,
        IDC_INFO_LINE = 1269,
        IDC_DETAILS_CAPTION = 1272,
        IDC_REGION_LIST = 1064,
        IDC_DETAILS_LIST = 1104,
    };
    static constexpr UINT_PTR TIMER_LAYOUT = 1233;
    // The slide's cap for a move to the right, in pixels per tick.
    static constexpr int kSlideRightCap = 40;

    CInstallMoreView();
    explicit CInstallMoreView(CWnd* parent);
    ~CInstallMoreView() override;

    BOOL OnInitDialog() override;

    // For tests and the launcher.
    CRegionListGrid& GetRegionList() { return m_regionList; }
    CPackageGridCtrl& GetDetailsList() { return m_detailsList; }
    CImagemap& GetMap() { return m_map; }
    CSpaceInfoBar& GetStorageBar() { return m_storageBar; }
    CPelloraInfoBox& GetLegend() { return m_legend; }
    int GetSlideDistance() const { return m_slideDistance; }
    int GetHomeLeft() const { return m_homeLeft; }
    int LeftOf(CWnd& wnd);
    // The action cell's background for its text (-1: the text names no colour).
    static COLORREF ActionColour(const std::u16string& text, bool* redraw = nullptr);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    LRESULT OnGridButtonClicked(WPARAM wParam, LPARAM lParam);
    LRESULT OnGridComboChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateSizeInfo(WPARAM wParam, LPARAM lParam);
    void OnCancelButton() { SendCommand(IDC_CANCEL); }
    void OnAdvancedButton() { SendCommand(IDC_ADVANCED); }
    void OnApplyButton() { SendCommand(IDC_APPLY); }
    void OnUpgradeAllButton() { SendCommand(IDC_UPGRADE_ALL); }
    void OnHideDetailsButton() { SendCommand(IDC_HIDE_DETAILS); }
    void OnZoomButton() { SendCommand(IDC_ZOOM); }
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    friend class VIEW_PART;
    IControls* Controls();
    void SendCommand(int id);
    void MoveItems(std::initializer_list<CWnd*> items, int dx);
    void AddRegionRow(const void* record);
    void AddDetailsRow(const void* record);
    void EndFill(int listId);
    void SetActionColour(CBCGPGridRow* row);
    void HighlightRow(CBCGPGridRow* row, bool on);
    void LoadMapDescription(const void* description);
    bool SlideStep();

    CPelloraTooltip* m_bubbles[3] = {}; // owned by the view part
    CPelloraButton m_apply;
    CPelloraButton m_advanced;
    CPelloraButton m_zoom;
    CPelloraButton m_hideDetails;
    CPelloraButton m_upgradeAll;
    CPelloraButton m_cancel;
    CPelloraLabel m_sizeText;
    CPelloraLabel m_intro;
    CPelloraLabel m_infoLine;
    CPelloraLabel m_sizeCaption;
    CPelloraLabel m_regionInfo;
    CMytextWithHyperlinks m_warning;
    CSpaceInfoBar m_storageBar;
    CPelloraInfoBox m_legend;
    CPelloraLabel m_detailsCaption;
    int m_slideDistance = 0;
    int m_homeLeft = 0;
    int m_listTarget = 0;
    int m_detailsTarget = 0;
    CPackageGridCtrl m_detailsList;
    CImagemap m_map;
    CPelloraImageStatic m_panel;
    CRegionListGrid m_regionList;
};
