#pragma once

// A piece written in place of a stock one is asked what the stock one is asked, side by side: these
// compare what a screen reader gets of both, failing the test where ours answers otherwise.

#include <QAccessible>
#include <QTest>

namespace PSideBySide {

// Two interfaces of their own, of the same role, with the same texts a screen reader reads.
[[nodiscard]] inline bool sameRoleAndTexts(QAccessibleInterface *ours, QAccessibleInterface *stock)
{
    bool same = false;
    [&] {
        QVERIFY(ours != stock);
        QCOMPARE(ours->role(), stock->role());
        for (const QAccessible::Text text : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                             QAccessible::Help, QAccessible::Accelerator})
            QCOMPARE(ours->text(text), stock->text(text));
        same = true;
    }();
    return same;
}

// The same actions, each with the same key bindings and the same `localized` text (its name or its
// description, as QAccessibleActionInterface gives them).
[[nodiscard]] inline bool sameActions(QAccessibleActionInterface *ours, QAccessibleActionInterface *stock,
                                      QString (QAccessibleActionInterface::*localized)(const QString &) const)
{
    bool same = false;
    [&] {
        QCOMPARE(ours->actionNames(), stock->actionNames());
        for (const QString &action : stock->actionNames()) {
            QCOMPARE(ours->keyBindingsForAction(action), stock->keyBindingsForAction(action));
            QCOMPARE((ours->*localized)(action), (stock->*localized)(action));
        }
        same = true;
    }();
    return same;
}

} // namespace PSideBySide
