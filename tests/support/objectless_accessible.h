#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>

// An accessible interface without an object of its own, a child of the application with no children
// of its own, no text and no place: only its role and state say what it stands for (a part a widget
// paints, an object that exists only to be told of). Register it with
// QAccessible::registerAccessibleInterface, which takes it over.
class PObjectlessAccessible : public QAccessibleInterface
{
public:
    PObjectlessAccessible(QAccessible::Role role, QAccessible::State state)
        : m_role(role)
        , m_state(state)
    {
    }

    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return m_role; }
    QAccessible::State state() const override { return m_state; }

private:
    QAccessible::Role m_role;
    QAccessible::State m_state;
};
