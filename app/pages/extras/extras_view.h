// CExtrasView: the window of the extras page (view 7, template 230): the
// grid of the extras with a picture button per row and its description. The
// three buttons of the template stay hidden: the grid is the only way to an
// action, the buttons still pass their commands on. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/visual_manager.h"
#include "pages/framework/page_view_base.h"
#include "ui/kit.h"
#include "ui/kit_grid.h"

class IControls;

// A grid cell showing a skin picture with a caption under it; releasing the mouse on it tells the
// controller (list, row id, the cell's value, row data). It reads nothing of itself after the call, which
// may refill the grid.
class CCallbackButtonItem : public CBCGPGridItem
{
public:
    CCallbackButtonItem(IControls* controls, int listId, int frames, const CString& imagePath,
                        const CString& caption, DWORD_PTR value);

    DWORD_PTR GetClickValue() const { return m_value; }
    const CBCGPToolBarImages& GetPicture() const { return m_picture; }

    void OnDrawValue(CDC* dc, CRect rect) override;
    CWnd* CreateInPlaceEdit(CRect, BOOL&) override { return nullptr; }
    BOOL OnClickValue(UINT message, CPoint point) override;
    BOOL OnSetCursor() const override { return FALSE; }

private:
    IControls* m_controls;
    int m_listId;
    DWORD_PTR m_value;
    int m_frames;
    CBCGPToolBarImages m_picture;
};

// The rows are taller than the other lists', for the pictures.
class CExtrasGrid : public CPelloraGridCtrl
{
public:
    void SetRowHeight() override;
};

class CExtrasView : public CPageViewBase, public ISkinnedWindow
{
    DECLARE_DYNCREATE(CExtrasView)
public:
    enum
    {
        IDD = 230,
        IDC_PARTNER = 1051,
        IDC_IMPORT = 1052,
        IDC_CONTACTS = 1211,
        IDC_LIST = 1064,
    };

    CExtrasView();
    ~CExtrasView() override;

    void OnInitialUpdate() override;
    Kind GetSkinnedKind() const override { return kPageView; }
    // The kit's dialog fill takes the page's cached background; without it the page showed white.
    CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area) override
    {
        return CPageViewBase::GetBackgroundDC(force, target, area);
    }

    CExtrasGrid& GetList() { return m_list; }

    // The IView operations of this page (its view part forwards them).
    int ControlId(int index) const;
    void BeginFill();
    void EndFill();
    void AddRow(const void* row);
    void ApplySkin();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGridButton(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class VIEW_PART;
    IControls* Controls();

    CPelloraButton m_partner, m_import, m_contacts;
    CExtrasGrid m_list;
};

// Lets the page factory build this page for view 7.
void RegisterExtrasPage();
