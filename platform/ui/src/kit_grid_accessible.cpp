// The grid as assistive technology reads it: a table whose children are the rows shown (group rows
// included), each row's children its cells; a group row's button and a drop-down cell can be pressed.
// Parts are addressed by their place (the n-th row shown, the n-th column), as the grid draws them.
#include "accessible_internal.h"
#include "bridge.h"
#include "ui/accessible.h"
#include "ui/kit_grid.h"

#include <QAccessible>

#include <map>

using namespace ui_detail;

namespace
{
// Negative, so that neither can be taken for a column number: both share one field and one map key
// with the real columns.
constexpr int kRowPart = -1;
constexpr int kGroupButtonPart = -2;

class GridAccessible;

CBCGPGridCtrl* GridOf(const QWidget* widget)
{
    CWnd* wnd = widget ? ui_qt::WindowOf(widget) : nullptr;
    // The second test accepts only the grid's own widget, not another one that leads to the same
    // window.
    return wnd && ui_qt::WidgetOf(wnd) == widget ? dynamic_cast<CBCGPGridCtrl*>(wnd) : nullptr;
}

QString CellText(CBCGPGridCtrl& grid, CBCGPGridItem* item)
{
    return item ? OneLine(ui_access::ShownText(grid, item->GetLabel().c_str())) : QString();
}

// One part of a grid: a row (column kRowPart), a cell, or a group row's button.
class GridPart : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Keeps a place and no row pointer, so a part can outlive the row it was made for. Each call
    // looks the row up again and describes whichever row is now at that place.
    GridPart(QWidget* grid, int row, int column) : m_grid(grid), m_row(row), m_column(column) {}

    // A part stops being valid when the grid shows fewer rows, or when its row has fewer cells or
    // has become a group row.
    bool isValid() const override { return Row() != nullptr && (m_column < 0 || m_column < Columns()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast is needed because the result travels as void*: the action interface is the
        // second base class, so its address differs from that of the object.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    CBCGPGridCtrl* Grid() const { return GridOf(m_grid); }
    CBCGPGridRow* Row() const
    {
        CBCGPGridCtrl* grid = Grid();
        // Asking for the count also brings the layout up to date, so a row that has been removed
        // or hidden gives null and not a stale pointer.
        return grid && m_row < grid->GetVisibleRowCount() ? grid->GetVisibleRow(m_row) : nullptr;
    }
    int Columns() const
    {
        CBCGPGridRow* row = Row();
        // A group row counts as having no cells; its button is handled apart from the columns.
        return row && !row->IsGroup() ? row->GetItemCount() : 0;
    }
    CBCGPGridItem* Item() const { return m_column >= 0 && Row() ? Row()->GetItem(m_column) : nullptr; }
    // The grid keeps its check column at index 0, so the place alone identifies the cell.
    bool IsCheckCell() const { return m_column == 0 && Grid() && Grid()->HasCheckBoxes(); }
    bool HasGroupButton() const { return Row() && Row()->IsGroup() && Row()->HasGroupButton(); }

    // Becomes null when the widget is destroyed, which can happen while a client still holds the
    // part.
    QPointer<QWidget> m_grid;
    int m_row;
    int m_column;
};

// The accessible table of one grid. It makes parts on demand, keeps their ids in m_parts and
// removes them when it goes, so that asking twice for a place gives the same interface.
class GridAccessible : public QAccessibleWidget
{
public:
    explicit GridAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Table) {}
    ~GridAccessible() override
    {
        // The parts were registered with Qt by id, so they are also deleted by id; they would
        // otherwise stay registered after their table.
        for (const auto& [key, id] : m_parts)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            if (CWnd* wnd = ui_qt::WindowOf(widget()))
            {
                const QString name = OneLine(ui_access::NameOf(*wnd));
                // A grid without a name of its own takes that of the label before it.
                return name.isEmpty() ? LabelBefore(*wnd) : name;
            }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override
    {
        CBCGPGridCtrl* grid = GridOf(widget());
        // Counts the rows shown, group rows included; rows in a collapsed group are not children.
        return grid ? grid->GetVisibleRowCount() : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? Part(index, kRowPart) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searching the parts made so far is enough, since a part nobody asked for has no
        // interface that could be passed in.
        for (const auto& [key, id] : m_parts)
            if (key.second == kRowPart && QAccessible::accessibleInterface(id) == child)
                return key.first;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    // The one interface of a part, made when first asked for.
    QAccessibleInterface* Part(int row, int column) const
    {
        // Entries stay when rows disappear: the part reports itself invalid and serves again once
        // its place is filled.
        auto it = m_parts.find({row, column});
        if (it == m_parts.end())
            it = m_parts
                     .emplace(std::make_pair(row, column),
                              QAccessible::registerAccessibleInterface(new GridPart(widget(), row, column)))
                     .first;
        return QAccessible::accessibleInterface(it->second);
    }
    int IndexOf(const QAccessibleInterface* part, int row) const
    {
        // Row parts are skipped, so -1 can only mean not found although kRowPart has the same
        // value. A group row's button answers with -2, which GridPart::indexOfChild translates.
        for (const auto& [key, id] : m_parts)
            if (key.first == row && key.second != kRowPart && QAccessible::accessibleInterface(id) == part)
                return key.second;
        return -1;
    }

private:
    // Mutable because it is a cache filled from const methods such as child().
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_parts;
};

GridAccessible* TableOf(QWidget* grid)
{
    // The unchecked cast relies on MakeGridAccessible being what supplies the interface of a
    // grid's widget.
    return static_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
}

QAccessibleInterface* GridPart::parent() const
{
    if (!m_grid)
        return nullptr;
    // A cell or group button belongs to its row's part, and a row to the table.
    return m_column == kRowPart ? TableOf(m_grid) : TableOf(m_grid)->Part(m_row, kRowPart);
}

int GridPart::childCount() const
{
    if (m_column != kRowPart)
        return 0;
    return Row() && Row()->IsGroup() ? (HasGroupButton() ? 1 : 0) : Columns();
}

QAccessibleInterface* GridPart::child(int index) const
{
    if (!m_grid || index < 0 || index >= childCount())
        return nullptr;
    // A child count above zero implies that the row exists, so Row() can be used here without
    // another test. In a group row, child 0 is the button.
    return TableOf(m_grid)->Part(m_row, Row()->IsGroup() ? kGroupButtonPart : index);
}

int GridPart::indexOfChild(const QAccessibleInterface* child) const
{
    if (!m_grid || m_column != kRowPart)
        return -1;
    const int column = TableOf(m_grid)->IndexOf(child, m_row);
    // Undoes the mapping in child(): the button's -2 becomes index 0, while a cell's column
    // already is its index.
    return column == kGroupButtonPart ? 0 : column;
}

QString GridPart::text(QAccessible::Text t) const
{
    CBCGPGridCtrl* grid = Grid();
    CBCGPGridRow* row = Row();
    if (!grid || !row)
        return {};
    // A cell is described by the heading of its column, provided the header is shown.
    if (t == QAccessible::Description && m_column >= 0 && grid->IsHeaderEnabled())
        return OneLine(ui_access::ShownText(*grid, grid->GetColumnName(m_column).c_str()));
    if (t == QAccessible::Value && m_column >= 0)
        return CellText(*grid, Item());
    if (t != QAccessible::Name)
        return {};
    if (m_column == kGroupButtonPart)
        return OneLine(ui_access::ShownText(*grid, row->GetGroupButtonCaption().c_str()));
    if (m_column == kRowPart && row->IsGroup())
        return OneLine(ui_access::ShownText(*grid, row->GetName().c_str()));
    if (m_column >= 0)
    {
        // A check-box cell shows no text: it is named by the row it checks.
        if (IsCheckCell())
        {
            // Starts at 1 to pass over the check cell itself and takes the first cell with text:
            // for cells "", "" and "Report" the check box is called "Report".
            for (int c = 1; c < row->GetItemCount(); ++c)
                if (QString s = CellText(*grid, row->GetItem(c)); !s.isEmpty())
                    return s;
            return {};
        }
        return CellText(*grid, Item());
    }
    // A row is named by its non-empty cells, so "A", "" and "C" read as "A, C".
    QStringList cells;
    for (int c = 0; c < row->GetItemCount(); ++c)
        if (QString s = CellText(*grid, row->GetItem(c)); !s.isEmpty())
            cells << s;
    return cells.join(QStringLiteral(", "));
}

QRect GridPart::rect() const
{
    CBCGPGridRow* row = Row();
    // A part whose row or cell is gone has an empty rectangle, which state() reports as off screen
    // and doAction() refuses to click.
    if (!row)
        return {};
    if (m_column == kRowPart)
        return ScreenRect(m_grid, ToQRect(row->GetRect()));
    if (m_column == kGroupButtonPart)
        return ScreenRect(m_grid, ToQRect(row->GetGroupButtonRect()));
    CBCGPGridItem* item = Item();
    return item ? ScreenRect(m_grid, ToQRect(item->GetRect())) : QRect();
}

QAccessible::Role GridPart::role() const
{
    if (m_column == kRowPart)
        return QAccessible::Row;
    if (m_column == kGroupButtonPart)
        return QAccessible::PushButton;
    // Tested before the drop-down case, so a check cell is a check box whatever options its item
    // has.
    if (IsCheckCell())
        return QAccessible::CheckBox;
    CBCGPGridItem* item = Item();
    return item && item->GetOptionCount() > 0 ? QAccessible::ComboBox : QAccessible::Cell;
}

QAccessible::State GridPart::state() const
{
    QAccessible::State s;
    CBCGPGridCtrl* grid = Grid();
    CBCGPGridRow* row = Row();
    if (!grid || !row)
    {
        // Clients may still hold a part after its row is gone; this tells them to drop it.
        s.invalid = true;
        return s;
    }
    s.disabled = !m_grid->isEnabled();
    s.offscreen = rect().isEmpty();
    s.invisible = !m_grid->isVisible();
    if (m_column == kRowPart)
    {
        // Group rows cannot be selected through this interface; they report whether they are
        // expanded instead.
        s.selectable = !row->IsGroup();
        s.selected = grid->IsRowSelected(row);
        s.focused = m_grid->hasFocus() && grid->GetCurSel() == row;
        if (row->IsGroup())
        {
            s.expandable = true;
            s.expanded = row->IsExpanded();
            s.collapsed = !row->IsExpanded();
        }
    }
    else if (IsCheckCell())
    {
        s.checkable = true;
        // The check mark is a property of the row and not of the cell's item.
        s.checked = row->GetCheck() != 0;
    }
    else if (CBCGPGridItem* item = Item())
    {
        s.readOnly = grid->IsReadOnly() || !item->IsAllowEdit();
        // A disabled grid disables its cells; an item can add to that but not take it back.
        s.disabled = s.disabled || !item->IsEnabled();
    }
    return s;
}

QStringList GridPart::actionNames() const
{
    // A disabled grid offers no actions, and because doAction() consults this list, it performs
    // none either.
    if (!m_grid || !m_grid->isEnabled())
        return {};
    if (m_column == kGroupButtonPart || role() == QAccessible::ComboBox)
        return {pressAction()};
    if (IsCheckCell())
        return {toggleAction()};
    return {};
}

void GridPart::doAction(const QString& action)
{
    // Only an action offered at this moment is carried out, so an unknown name, a plain cell or a
    // vanished row does nothing.
    if (!actionNames().contains(action))
        return;
    // The action is a click in the middle of the part, which takes the same path as the user's
    // mouse. The rectangle is in screen coordinates and has to be mapped back to the widget; with
    // an empty one there is nothing to click.
    const QRect at = rect();
    if (!at.isEmpty())
        ClickAt(Grid(), m_grid->mapFromGlobal(at.center()));
}
} // namespace

QAccessibleInterface* ui_detail::MakeGridAccessible(QWidget* widget, CBCGPGridCtrl*)
{
    // The grid itself is not stored: it is looked up from the widget on each call, so no pointer
    // to it can go stale.
    return new GridAccessible(widget);
}
