#pragma once

#include <QAccessible>
#include <QLatin1String>
#include <QObject>
#include <QString>

namespace PAccessibleFactory {

// Has assistive technology see every widget of class `Widget` (that class itself, not one derived
// from it) through `Interface`, constructed from the widget. Installed once per process; call it
// from the widget's constructor.
template<typename Widget, typename Interface>
void install()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            if (className != QLatin1String(Widget::staticMetaObject.className()))
                return nullptr;
            auto *widget = qobject_cast<Widget *>(object);
            return widget ? new Interface(widget) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace PAccessibleFactory
