// Test aid: walks a window's accessible tree as assistive technology reads it (QAccessible) and lists
// what a user of it would trip over: a text that is still a pack key, an interactive control without a
// name. Hidden parts are left out, as the bus leaves them out.
#pragma once

#include <QAccessible>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <set>

namespace ui_test
{
// Pack keys as the packs write them: "{:key:}" and "{:^key^:}".
inline bool HoldsPackKey(const QString& text)
{
    static const QRegularExpression key(QStringLiteral("\\{:.*:\\}|\\{:\\^|\\^:\\}"),
                                        QRegularExpression::DotMatchesEverythingOption);
    return key.match(text).hasMatch();
}

inline bool IsInteractive(QAccessible::Role role)
{
    switch (role)
    {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

inline QString Describe(QAccessibleInterface* iface)
{
    QString where = QStringLiteral("role 0x%1 \"%2\"")
                 .arg(int(iface->role()), 0, 16)
                 .arg(iface->text(QAccessible::Name));
    if (QObject* o = iface->object())
        where += QStringLiteral(" (%1 %2)").arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
    return where;
}

struct ACCESS_WALK
{
    QStringList problems;
    int visited = 0;
    int interactive = 0;
};

// Every visible part below iface, depth first; the embedded browser's page is the browser's own.
inline void WalkAccessible(QAccessibleInterface* iface, const QString& path, ACCESS_WALK& walk,
                           std::set<QAccessibleInterface*>& seen, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 40 || !seen.insert(iface).second)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    ++walk.visited;
    const QString here = path + QStringLiteral(" > ") + Describe(iface);
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        if (HoldsPackKey(iface->text(t)))
            walk.problems << QStringLiteral("raw key: ") + here + QStringLiteral(" [") + iface->text(t) +
                                 QStringLiteral("]");
    if (IsInteractive(iface->role()))
    {
        ++walk.interactive;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            walk.problems << QStringLiteral("no name: ") + here;
    }
    if (QObject* o = iface->object(); o && o->inherits("QWebEngineView"))
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        WalkAccessible(iface->child(i), here, walk, seen, depth + 1);
}

inline ACCESS_WALK WalkAccessible(QWidget* top)
{
    ACCESS_WALK walk;
    std::set<QAccessibleInterface*> seen;
    WalkAccessible(QAccessible::queryAccessibleInterface(top), QString(), walk, seen);
    return walk;
}
} // namespace ui_test
