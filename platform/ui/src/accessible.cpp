// The layer's accessibility: one factory in front of Qt's own for every widget a window owns, so a
// window's name is the text it shows (not a pack key it holds), its role follows its window class and
// style, and windows that draw their parts (grids, tab rows) expose those parts.
#include "ui/accessible.h"
#include "accessible_internal.h"
#include "bridge.h"
#include "wnd_internal.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/kit_button.h"
#include "ui/kit_grid.h"
#include "ui/kit_popup.h"
#include "ui/kit_sheet.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <map>

using namespace ui_detail;

namespace
{
// Null until SetTextHook is called; ShownText then passes texts through unchanged apart from their
// mnemonics.
ui_access::TEXT_HOOK g_hook = nullptr;
// Set while an interface is made only to be dropped again.
bool g_forgetting = false;

// Win32 mnemonics: "&&" shows "&", a single "&" marks the next letter.
std::u16string WithoutMnemonics(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Skipping the first "&" lets the character after it be copied even when it is another
        // "&", so "Save && E&xit" gives "Save & Exit". An "&" that ends the text has nothing to
        // mark and is dropped.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

// Gives the window that owns a widget, or null for objects the layer doesn't own.
CWnd* OwnerOf(QObject* object)
{
    // Looked up by address before anything of it is called: the factory is asked for every object,
    // the browser's own items too, whose types live in a library without our type information.
    if (!object)
        return nullptr;
    const auto it = g_byWidget.find(reinterpret_cast<const QWidget*>(object));
    if (it == g_byWidget.end())
        return nullptr;
    CWnd* wnd = it->second;
    // The map entry alone is not enough: the window must still name this very object as its
    // widget. Only after the address has been found is the object treated as a QWidget.
    return wnd && ui_qt::WidgetOf(wnd) == static_cast<QWidget*>(object) ? wnd : nullptr;
}

// Without an owning window only the name set on the widget itself is left to report.
QString WindowName(const QWidget* widget, const CWnd* wnd)
{
    if (wnd)
        return QString::fromUtf16(ui_access::NameOf(*wnd).c_str());
    return widget->accessibleName();
}

// Base for the layer's widget interfaces. Only the name is replaced; the other texts stay Qt's.
// The owner and its name are looked up on every ask, so a changed window text or hook shows at
// once.
class WndAccessible : public QAccessibleWidget
{
public:
    WndAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return OneLine(WindowName(widget(), Wnd()).toStdU16String());
        return QAccessibleWidget::text(t);
    }

protected:
    CWnd* Wnd() const { return OwnerOf(widget()); }
};

class ButtonAccessible : public WndAccessible
{
public:
    ButtonAccessible(QWidget* widget, QAccessible::Role role) : WndAccessible(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        auto* b = static_cast<QAbstractButton*>(widget());
        // The role may come from the window style alone while the Qt button itself is not
        // checkable, so the role counts here too.
        if (b->isCheckable() || role() != QAccessible::PushButton)
        {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        s.pressed = b->isDown();
        if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault())
            s.defaultButton = true;
        // The dialog keeps its default button as a control id, which Qt's isDefault doesn't know
        // about. Only a button directly under a CDialog is matched.
        if (CWnd* wnd = Wnd())
            if (auto* dialog = dynamic_cast<CDialog*>(wnd->GetParent()))
                if (dialog->GetDefID() == UINT(wnd->GetDlgCtrlID()) && role() == QAccessible::PushButton)
                    s.defaultButton = true;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button offers neither press nor toggle, in line with doAction, which ignores
        // requests while disabled. The base class's own actions follow either way.
        if (widget()->isEnabled())
            names << (role() == QAccessible::PushButton || role() == QAccessible::ButtonMenu
                          ? QAccessibleActionInterface::pressAction()
                          : QAccessibleActionInterface::toggleAction());
        return names << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (!widget()->isEnabled())
            return;
        // Both actions end in click(), which runs the same signals as a user's click and lets a
        // checkable button change its own state.
        if (action == QAccessibleActionInterface::pressAction() ||
            action == QAccessibleActionInterface::toggleAction())
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A tab row draws its tabs: each is a child of its own.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The index is a position, not an identity: once tabs are removed or reordered, the same
    // interface describes whatever tab now stands there, and it turns invalid when the position is
    // past the end.
    TabAccessible(QWidget* row, int index) : m_row(row), m_index(index) {}

    bool isValid() const override { return Tabs() && m_index < Tabs()->GetTabsNum(); }
    // A drawn tab has no QObject, which is why TabRowAccessible must register it by hand and keep
    // its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row ? m_row->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_row); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override
    {
        CString label;
        if (t != QAccessible::Name || !Tabs() || !Tabs()->GetTabLabel(m_index, label))
            return {};
        return OneLine(ui_access::ShownText(*Tabs(), label.c_str()));
    }
    // An empty tab rectangle stays empty, since ScreenRect doesn't map empty ones.
    QRect rect() const override { return Tabs() ? ScreenRect(m_row, ToQRect(Tabs()->GetTabRect(m_index))) : QRect(); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = Tabs() && Tabs()->GetActiveTab() == m_index;
        s.disabled = m_row && !m_row->isEnabled();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast to the action base must come before the conversion to void*: with two base
        // classes the two pointers can differ, and the caller casts the void* straight back to the
        // action interface.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // The tab has no widget to click, so the row receives a mouse click at the tab's centre.
        if (action == pressAction() && Tabs())
            ClickAt(Tabs(), ToQRect(Tabs()->GetTabRect(m_index)).center());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Resolved on each call rather than stored, so a row that has lost its window or its widget
    // yields null, and the methods answer with empty values.
    CBCGPTabWnd* Tabs() const { return m_row ? dynamic_cast<CBCGPTabWnd*>(OwnerOf(m_row)) : nullptr; }
    // Clears itself when the row widget is destroyed, because this interface may outlive it.
    QPointer<QWidget> m_row;
    int m_index;
};

// Presents the drawn tabs first and the row's real child widgets after them, in one run of
// indexes. childCount, child and indexOfChild must keep to that same order.
class TabRowAccessible : public WndAccessible
{
public:
    explicit TabRowAccessible(QWidget* widget) : WndAccessible(widget, QAccessible::PageTabList) {}
    ~TabRowAccessible() override
    {
        // The tab interfaces are registered with QAccessible, which owns them, so they are
        // released through their ids and not with delete.
        for (const auto& [index, id] : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        auto* tabs = dynamic_cast<CBCGPTabWnd*>(Wnd());
        return (tabs ? tabs->GetTabsNum() : 0) + QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        auto* tabs = dynamic_cast<CBCGPTabWnd*>(Wnd());
        const int count = tabs ? tabs->GetTabsNum() : 0;
        if (index < 0)
            return nullptr;
        // With 3 tabs and 2 child widgets, childCount is 5 and index 3 becomes the base class's
        // child 0.
        if (index >= count)
            return QAccessibleWidget::child(index - count);
        // Tabs get their interface on first ask and keep it, so repeated asks return the same
        // object, which the pointer comparison in indexOfChild relies on.
        auto it = m_tabs.find(index);
        if (it == m_tabs.end())
        {
            auto* tab = new TabAccessible(widget(), index);
            it = m_tabs.emplace(index, QAccessible::registerAccessibleInterface(tab)).first;
        }
        return QAccessible::accessibleInterface(it->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [index, id] : m_tabs)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        const int i = QAccessibleWidget::indexOfChild(child);
        auto* tabs = dynamic_cast<CBCGPTabWnd*>(Wnd());
        // A miss must stay -1; adding the tab count to it would turn it into a valid index.
        return i < 0 ? -1 : i + (tabs ? tabs->GetTabsNum() : 0);
    }

private:
    // Tab index to registered id. It is mutable because the const child() fills it on demand.
    // Entries stay until the row's interface is destroyed, even if the tab count shrinks.
    mutable std::map<int, QAccessible::Id> m_tabs;
};

// Needs a non-null window, which Factory has checked. The result is handed to the interface's
// constructor, so a later change of style or text doesn't alter the role of an interface already
// made.
QAccessible::Role RoleOf(QWidget* widget, CWnd* wnd)
{
    if (qobject_cast<QRadioButton*>(widget))
        return QAccessible::RadioButton;
    if (qobject_cast<QCheckBox*>(widget))
        return QAccessible::CheckBox;
    if (qobject_cast<QAbstractButton*>(widget))
    {
        // The button types are numbers within the mask, not separate bits, so they are compared
        // for equality.
        const DWORD type = wnd->GetStyle() & BS_TYPEMASK;
        if (dynamic_cast<CBCGPMenuButton*>(wnd))
            return QAccessible::ButtonMenu;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
            return QAccessible::CheckBox;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return QAccessible::RadioButton;
        return QAccessible::PushButton;
    }
    if (dynamic_cast<CStatic*>(wnd) || qobject_cast<QLabel*>(widget))
    {
        const DWORD type = wnd->GetStyle() & SS_TYPEMASK;
        const bool picture = type == SS_BITMAP;
        // A static with nothing to read out is presented as a graphic, as is one showing a bitmap.
        return picture || ui_access::NameOf(*wnd).empty() ? QAccessible::Graphic : QAccessible::StaticText;
    }
    if (widget->isWindow())
        return dynamic_cast<CDialog*>(wnd) ? QAccessible::Dialog : QAccessible::Window;
    return QAccessible::Client;
}

// Returning null hands the object on to Qt's own factories. The order of the tests matters: grids,
// tab rows and buttons have to be caught before the final test, which turns away most specialised
// Qt widgets.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    CWnd* wnd = OwnerOf(object);
    if (!wnd)
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Qt's own interfaces read and edit text; they only lack the label the dialog gives them.
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QComboBox*>(widget))
    {
        // Giving the name announces it, which asks this factory again: that ask goes to Qt's own.
        static QObject* naming = nullptr;
        // No name is given while the interface is about to be dropped, during the nested ask that
        // setAccessibleName causes, or when the widget already has one, so an explicit name wins
        // over the label.
        if (g_forgetting || naming == object || !widget->accessibleName().isEmpty())
            return nullptr;
        if (const QString label = LabelBefore(*wnd); !label.isEmpty())
        {
            naming = object;
            widget->setAccessibleName(label);
            naming = nullptr;
        }
        return nullptr;
    }
    if (auto* grid = dynamic_cast<CBCGPGridCtrl*>(wnd))
        return MakeGridAccessible(widget, grid);
    if (dynamic_cast<CBCGPTabWnd*>(wnd))
        return new TabRowAccessible(widget);
    if (qobject_cast<QAbstractButton*>(widget))
        return new ButtonAccessible(widget, RoleOf(widget, wnd));
    // Other widgets of Qt's own (progress and scroll bars, the browser, the rich edit) keep their interfaces.
    if (widget->metaObject() != &QWidget::staticMetaObject && !qobject_cast<QLabel*>(widget))
        return nullptr;
    // Plain widgets and labels arrive here. A QWidget subclass without Q_OBJECT counts as plain,
    // since it reports QWidget's own meta object.
    return new WndAccessible(widget, RoleOf(widget, wnd));
}
} // namespace

// An edit, a drop-down or a grid is named by the static text before it, as Win32 names dialog controls.
QString ui_detail::LabelBefore(const CWnd& wnd)
{
    // Walks backwards through the siblings. For the order static "Name:", edit A, edit B, A is
    // named "Name:" while B gets nothing, because A is met first.
    for (CWnd* w = wnd.GetWindow(GW_HWNDPREV); w; w = w->GetWindow(GW_HWNDPREV))
    {
        // The dialog may not be shown yet: the label's own style says whether it shows.
        if (!(w->GetStyle() & WS_VISIBLE))
            continue;
        if (!dynamic_cast<CStatic*>(w))
            return {};
        const std::u16string name = ui_access::NameOf(*w);
        // A visible static without text, such as a picture, is passed over and the search goes on.
        if (!name.empty())
            return OneLine(name);
    }
    return {};
}

QString ui_detail::OneLine(const std::u16string& text)
{
    QString q = QString::fromUtf16(text.data(), qsizetype(text.size()));
    // U+200B is removed outright, so the parts around it join without a gap, while carets and line
    // ends become spaces that simplified() then merges: "Total^\r\nsum" gives "Total sum".
    q.remove(QChar(0x200B));
    q.replace(u'^', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return q.simplified();
}

QRect ui_detail::ScreenRect(const QWidget* widget, const QRect& local)
{
    if (!widget || local.isEmpty())
        return {};
    // Only the corner is mapped; the size carries over unchanged.
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

void ui_detail::ClickAt(CWnd* wnd, const QPoint& local)
{
    // Each coordinate is cut to 16 bits before packing, so a negative one can't spill into the
    // other half: -5 becomes 0xFFFB, which reads as -5 again when taken as a signed 16-bit value.
    const LPARAM at = MAKELPARAM(unsigned(local.x()) & 0xFFFF, unsigned(local.y()) & 0xFFFF);
    wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The key state is 0 here because the left button is no longer held when the release is
    // reported.
    wnd->SendMessage(WM_LBUTTONUP, 0, at);
}

void ui_detail::ForgetAccessible(QWidget* widget)
{
    // The query below returns the existing interface or makes a new one. The flag keeps Factory
    // from naming an edit or drop-down on that occasion, when its label may not be in place yet.
    g_forgetting = true;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    g_forgetting = false;
    if (iface)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void ui_access::SetTextHook(TEXT_HOOK hook)
{
    // A null hook restores the texts as they are held.
    g_hook = hook;
}

std::u16string ui_access::ShownText(const CWnd& wnd, const std::u16string& text)
{
    const std::u16string shown = g_hook ? g_hook(wnd, text) : text;
    // Mnemonics go last, so the hook sees the text exactly as the window holds it and any "&" in
    // its result is stripped too.
    return WithoutMnemonics(shown);
}

void ui_access::SetName(CWnd& wnd, const std::u16string& name)
{
    // The name is stored on the widget alone, so a window without one ignores the call. An empty
    // name makes NameOf fall back to the window text.
    if (QWidget* w = ui_qt::WidgetOf(&wnd))
        w->setAccessibleName(ToQ(name));
}

std::u16string ui_access::NameOf(const CWnd& wnd)
{
    // A name of its own may hold pack keys too: it is read in the language of now.
    if (QWidget* w = ui_qt::WidgetOf(&wnd); w && !w->accessibleName().isEmpty())
        return ShownText(wnd, FromQ(w->accessibleName()));
    CString text;
    wnd.GetWindowText(text);
    return ShownText(wnd, text.c_str());
}

void ui_access::Install()
{
    // AfxEnsureUiApplication may run several times in a process; the flag keeps the factory from
    // being installed again.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}
