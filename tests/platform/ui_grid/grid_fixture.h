// A parent window that records what the grid tells it, and helpers to click and render a grid.
#pragma once

#include "../ui/ui_test_support.h"
#include "ui_render.h"

#include <QImage>

#include <string>
#include <vector>

class GridParent : public CWnd
{
public:
    struct ItemChange
    {
        WPARAM id;
        int row;
        int column;
        CBCGPGridItem* item;
    };
    std::vector<ItemChange> itemChanges;
    int selChanges = 0;
    LPARAM lastSelParam = 0;

protected:
    LRESULT OnItemChanged(WPARAM w, LPARAM l)
    {
        auto* info = reinterpret_cast<BCGPGRID_ITEM_INFO*>(l);
        itemChanges.push_back({w, info->nRow, info->nCol, info->pItem});
        return 0;
    }
    LRESULT OnSelChanged(WPARAM, LPARAM l)
    {
        ++selChanges;
        lastSelParam = l;
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

class GridTest : public UiTest
{
protected:
    void SetUp() override
    {
        parent.CreateEx(0, u"GridParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 300), nullptr, 0);
    }
    // A grid filling most of the parent, with the given column titles of 100 pixels each.
    template <class Grid> void MakeGrid(Grid& grid, std::initializer_list<const char16_t*> titles)
    {
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 290), &parent, 77));
        int c = 0;
        for (const char16_t* t : titles)
            grid.InsertColumn(c++, t, 100);
    }
    static void Click(CWnd& wnd, CPoint p, UINT flags = 0)
    {
        wnd.SendMessage(WM_LBUTTONDOWN, flags | MK_LBUTTON, MAKELPARAM(p.x, p.y));
        wnd.SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
    }
    static QImage Render(CWnd& wnd, const std::string& name)
    {
        EXPECT_FALSE(ui_test::RenderWindowToPng(wnd, name).empty());
        return ui_test::RenderWindow(wnd);
    }
    GridParent parent;
};

// Adds a row of texts (empty entries stay empty cells) with its data.
inline CBCGPGridRow* AddTextRow(CBCGPGridCtrl& grid, std::initializer_list<const char16_t*> cells,
                                DWORD_PTR data)
{
    CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
    int c = grid.HasCheckBoxes() ? 1 : 0;
    for (const char16_t* text : cells)
        row->GetItem(c++)->SetValue(_variant_t(text), FALSE);
    row->SetData(data);
    grid.AddRow(row, FALSE);
    return row;
}
