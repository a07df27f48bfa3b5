// CPageTransferView: the window of the transfer page (view 5, template 218):
// two grouped lists side by side, a row of location selectors above each
// (PC, DVD, Device), the transfer buttons between them, a delete button under
// each, the filter and the expand buttons, a free-space text per side on a
// coloured block, and the busy picture. It decides nothing: clicks and
// selection changes go to CTransferControl, which fills the lists through
// IView. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/visual_manager.h"
#include "pages/framework/page_view_base.h"

// One list: groups captioned by the controller (the rows' group captions),
// "Others" always last, sizes ordered by their bytes.
class CTransferGrid : public CPelloraGridCtrl
{
public:
    void Setup(IControls* controls, int listId, std::u16string othersCaption);
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetItemGroupCaption(int column, CBCGPGridItem* item) override;
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
    // The rows' data under the selected rows (a group row stands for every row beneath it).
    void GetSelectionData(std::vector<uint32_t>* out) const;
    const std::u16string& GetOthersCaption() const { return m_others; }
    // What a fill keeps (IView::GetListOpenGroups, OpenListGroups, SetListSelection).
    void GetOpenGroups(std::vector<std::u16string>* out);
    void OpenGroups(const std::vector<std::u16string>& captions);
    void SelectData(const std::vector<uint32_t>& data);

private:
    CString GroupName(const CBCGPGridRow* row) const;
    IControls* m_controls = nullptr;
    int m_listId = 0;
    std::u16string m_others;
};

class CPageTransferView : public CPageViewBase, public ISkinnedWindow
{
    DECLARE_DYNCREATE(CPageTransferView)
public:
    enum
    {
        IDD = 218,
        IDC_TO_LEFT = 1174,
        IDC_TO_RIGHT = 1173,
        IDC_DELETE_LEFT = 1053,
        IDC_DELETE_RIGHT = 1054,
        IDC_LEFT_PC = 1190,
        IDC_LEFT_DVD = 1191,
        IDC_LEFT_DEVICE = 1192,
        IDC_RIGHT_PC = 1193,
        IDC_RIGHT_DVD = 1114,
        IDC_RIGHT_DEVICE = 1194,
        IDC_FILTER = 1051,
        IDC_EXPAND_LEFT = 1052,
        IDC_EXPAND_RIGHT = 1055,
        IDC_SPACE_LEFT = 1181,
        IDC_SPACE_RIGHT = 1182,
        IDC_HEADER = 1124,
        IDC_TITLE_LEFT = 1198,
        IDC_TITLE_RIGHT = 1199,
        IDC_BLOCK_LEFT = 1185,
        IDC_BLOCK_RIGHT = 1186,
        IDC_BUSY = 1172,
        IDC_LIST_LEFT = 1064,
        IDC_LIST_RIGHT = 1104,
    };
    // The lists' top with the selector rows shown and without them, and their bottom margin.
    static constexpr int kTopOpen = 145;
    static constexpr int kTopClosed = 85;
    static constexpr int kBottom = 115;

    CPageTransferView();
    ~CPageTransferView() override;

    void OnInitialUpdate() override;
    Kind GetSkinnedKind() const override { return kPageView; }
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override;

    CTransferGrid& GetList(int side) { return m_lists[side & 1]; }
    CPelloraButton& GetButton(int itemId);
    CPelloraLabel& GetSpaceText(int side) { return m_infoTexts[side & 1]; }
    int GetSelector(int side) const { return side == 0 ? m_leftSelector : m_rightSelector; }

    // The IView operations of this page (its view part forwards them).
    int ControlId(int index) const;
    CTransferGrid* ListOf(int listId);
    void BeginFill(int listId);
    void EndFill(int listId);
    void AddRow(int listId, const void* row);
    void PlaceLists(bool open);
    void Retranslate();
    void ApplySkin();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGridSelChanged(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    IControls* Controls();
    void SetupButtons();
    // Reads both selector rows into their values; false when a row has none checked.
    bool ReadSelectors();
    CRect ItemRect(int itemId);

    CTransferGrid m_lists[2];
    CPelloraLabel m_header;
    CPelloraLabel m_titles[2];
    CPelloraButton m_transfer[2];  // to the left, to the right
    CPelloraButton m_selectors[6]; // left PC, DVD, Device; right PC, DVD, Device
    CPelloraButton m_expand[2];
    CPelloraButton m_filter;
    CPelloraButton m_delete[2];
    CPelloraLabel m_infoTexts[2];
    CPelloraImageStatic m_infoBlocks[2];
    CRect m_expandPlaces[2];
    int m_leftSelector = 2;  // Device
    int m_rightSelector = 0; // PC
    bool m_open = true;
};

// Lets the page factory build this page for view 5, and the launcher run the
// transfer progress popup.
void RegisterTransferPage();
