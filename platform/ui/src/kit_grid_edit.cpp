// The grid's in-place editing, check boxes and change notifications.
#include "bridge.h"
#include "kit_grid_internal.h"
#include "ui/controls.h"
#include "ui/kit_grid.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace
{
// Tells the grid when a drop-down editor's list is hidden. A choice arrives before the posted message is
// handled, so only a list closed without one ends the editing unchanged.
class PopupWatch : public QObject
{
public:
    PopupWatch(QObject* parent, CWnd* grid, CWnd* editor) : QObject(parent), m_grid(grid), m_editor(editor) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            m_grid->PostMessage(ui_grid::WM_GRID_CANCEL_EDIT, reinterpret_cast<WPARAM>(m_editor));
        return false;
    }

private:
    CWnd* m_grid;
    CWnd* m_editor;
};
} // namespace

void CBCGPGridCtrl::NotifyItemChanged(CBCGPGridRow* row, CBCGPGridItem* item, int column)
{
    BCGPGRID_ITEM_INFO info;
    info.pGridCtrl = this;
    info.pItem = item;
    info.nRow = row ? row->GetRowId() : -1;
    info.nCol = column;
    if (CWnd* parent = GetParent())
        parent->SendMessage(BCGM_GRID_ITEM_CHANGED, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&info));
}

void CBCGPGridCtrl::ToggleCheck(CBCGPGridRow* row)
{
    row->m_nCheck = row->m_nCheck ? 0 : 1;
    row->Redraw();
    NotifyItemChanged(row, row->GetItem(0), 0);
}

BOOL CBCGPGridCtrl::EditItem(CBCGPGridItem* item)
{
    if (!item || !GetSafeHwnd() || item->GetOwnerList() != this)
        return FALSE;
    EndEditItem(FALSE);
    EnsureLayout();
    BOOL defaultFormat = TRUE;
    CWnd* editor = item->CreateInPlaceEdit(item->m_rect, defaultFormat);
    if (!editor)
        return FALSE;
    item->m_pWndInPlace = editor;
    m_pEditItem = item;
    editor->SetFocus();
    if (auto* combo = qobject_cast<QComboBox*>(ui_qt::WidgetOf(editor)))
    {
        // The drop-down takes the pointer: the press that opened it ends here. Its release goes to the
        // list, so a capture kept by the grid would swallow the user's next click anywhere else.
        m_pPressedItem = nullptr;
        if (GetCapture() == this)
            ReleaseCapture();
        // The list marks its entry as the grid marks its rows, not in the window system's own blue.
        const BCGP_GRID_COLOR_DATA::ColorData& sel = m_colours.m_SelColors;
        if (sel.m_clrBackground != COLORREF(-1) && combo->view())
        {
            QPalette palette = combo->view()->palette();
            palette.setColor(QPalette::Highlight, ui_detail::ToQColor(sel.m_clrBackground));
            if (sel.m_clrText != COLORREF(-1))
                palette.setColor(QPalette::HighlightedText, ui_detail::ToQColor(sel.m_clrText));
            combo->view()->setPalette(palette);
        }
        combo->showPopup();
        if (QWidget* popup = combo->view() ? combo->view()->window() : nullptr;
            popup && popup != combo->window())
            popup->installEventFilter(new PopupWatch(combo, this, editor));
    }
    return TRUE;
}

BOOL CBCGPGridCtrl::EndEditItem(BOOL update)
{
    CBCGPGridItem* item = m_pEditItem;
    if (!item)
        return FALSE;
    BOOL updated = FALSE;
    if (update)
        updated = item->OnUpdateValue();
    CWnd* editor = item->m_pWndInPlace;
    item->m_pWndInPlace = nullptr;
    m_pEditItem = nullptr;
    if (editor)
    {
        // The editor may be inside its own notification: hide it now, destroy it once that returned.
        editor->ShowWindow(SW_HIDE);
        m_retiredEditors.emplace_back(editor);
        if (GetSafeHwnd())
            PostMessage(ui_grid::WM_GRID_RETIRE_EDITORS);
    }
    if (updated)
    {
        CBCGPGridRow* row = item->GetParentRow();
        const DWORD_PTR data = item->GetData();
        const CString value = item->GetLabel();
        item->Redraw();
        NotifyItemChanged(row, item, item->GetColumnId());
        RowButtonClicked(data, value);
    }
    return updated;
}

LRESULT CBCGPGridCtrl::OnEndInPlace(WPARAM, LPARAM)
{
    m_retiredEditors.clear();
    return 0;
}

LRESULT CBCGPGridCtrl::OnCancelInPlace(WPARAM editor, LPARAM)
{
    if (m_pEditItem && reinterpret_cast<WPARAM>(m_pEditItem->m_pWndInPlace) == editor)
        EndEditItem(FALSE);
    return 0;
}

BOOL CBCGPGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pEditItem && HIWORD(wParam) == CBN_SELCHANGE)
    {
        EndEditItem(TRUE);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

