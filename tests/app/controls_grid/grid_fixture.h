// A parent window that records what the skinned grid and its cells tell it, and a grid inside it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/grid_items.h"
#include "controls/pellora_grid_ctrl.h"
#include "ui/afx.h"
#include "ui/qt_interop.h"

class GridParent : public CWnd
{
public:
    struct Message
    {
        UINT id;
        WPARAM wParam;
        LPARAM lParam;
        std::u16string text; // PLM_GRIDCOMBO_CHANGED: the edited text, read during the call
    };
    std::vector<Message> messages;

protected:
    LRESULT OnButtonClicked(WPARAM w, LPARAM l)
    {
        messages.push_back({PLM_GRIDBUTTON_CLICKED, w, l, {}});
        return 0;
    }
    LRESULT OnComboChanged(WPARAM w, LPARAM l)
    {
        messages.push_back({PLM_GRIDCOMBO_CHANGED, w, l, reinterpret_cast<const CString*>(w)->c_str()});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

class SkinnedGridTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AfxEnsureUiApplication(); }
    void SetUp() override
    {
        parent.CreateEx(0, u"GridParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 400), nullptr, 0);
    }
    // Columns of the given widths, registered as the grid's proportions.
    void MakeGrid(CPelloraGridCtrl& grid, const std::vector<int>& widths, CRect rect = CRect(0, 0, 600, 300))
    {
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, rect, &parent, 77));
        for (std::size_t c = 0; c < widths.size(); ++c)
            grid.InsertColumn(int(c), u"", widths[c]);
        grid.SetColumnWidths(widths);
    }
    // A row whose cells show the texts.
    static CBCGPGridRow* AddRow(CPelloraGridCtrl& grid, std::initializer_list<const char16_t*> cells)
    {
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        int c = 0;
        for (const char16_t* text : cells)
            row->GetItem(c++)->SetValue(_variant_t(text), FALSE);
        grid.AddRow(row, FALSE);
        return row;
    }
    static void MoveCursorTo(CWnd& wnd, CPoint client)
    {
        QCursor::setPos(ui_qt::WidgetOf(&wnd)->mapToGlobal(QPoint(client.x, client.y)));
    }
    // Runs the event loop until cond holds; false when it did not within the limit.
    static bool RunUntil(const std::function<bool()>& cond, int limitMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!cond())
        {
            if (t.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
    static CPoint Centre(CBCGPGridItem* item) { return item->GetRect().CenterPoint(); }

    GridParent parent;
};
