#include "platform/widgets/atspi_events.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace {

// An object as AT-SPI names it: the bus name of its application and its path (D-Bus type "(so)").
struct AtspiObjectReference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const AtspiObjectReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiObjectReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(AtspiObjectReference)

namespace {

// The name Qt's bridge gives its connection to the accessibility bus; what it sends goes out there.
const QString bridgeConnectionName = QStringLiteral("a11y");

// The path of an interface, as the bridge makes it: its unique id under the accessible prefix, the
// application at the root.
QString atspiPath(QAccessibleInterface *interface)
{
    if (interface->role() == QAccessible::Application)
        return QStringLiteral("/org/a11y/atspi/accessible/root");
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(interface));
}

// Sends an event of org.a11y.atspi.Event.Object about `interface` in the bridge's form: the kind,
// two details, the data and the application.
void send(QAccessibleInterface *interface, const QString &member, const QString &kind, int detail1,
          const QVariant &data)
{
    QDBusConnection connection(bridgeConnectionName);
    if (!connection.isConnected())
        return;
    static const bool registered = [] {
        qDBusRegisterMetaType<AtspiObjectReference>();
        return true;
    }();
    Q_UNUSED(registered)
    const AtspiObjectReference application{connection.baseService(),
                                           QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    const QString path = atspiPath(interface);
    QDBusMessage message = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    message.setArguments({kind, detail1, 0, QVariant::fromValue(QDBusVariant(data)), QVariant::fromValue(application)});
    connection.send(message);
}

// The interface of `object` while assistive technology listens; null otherwise.
QAccessibleInterface *listenedTo(QObject *object)
{
    if (!object || !QAccessible::isActive())
        return nullptr;
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    return interface && interface->isValid() ? interface : nullptr;
}

} // namespace

void PAtspiEvents::tellExpanded(QObject *object)
{
    QAccessibleInterface *interface = listenedTo(object);
    if (!interface)
        return;
    const QAccessible::State state = interface->state();
    if (!state.expandable)
        return;
    // The object itself as the data, as the bridge sends a state change.
    QDBusConnection connection(bridgeConnectionName);
    const QVariant self = QVariant::fromValue(
        AtspiObjectReference{connection.baseService(), QDBusObjectPath(atspiPath(interface))});
    // A client updates the states it keeps by the name told: both, so that none stays stale; the
    // expanded state last, the one a screen reader speaks of.
    send(interface, QStringLiteral("StateChanged"), QStringLiteral("collapsed"), state.collapsed ? 1 : 0, self);
    send(interface, QStringLiteral("StateChanged"), QStringLiteral("expanded"), state.expanded ? 1 : 0, self);
}

void PAtspiEvents::tellDescription(QObject *object)
{
    QAccessibleInterface *interface = listenedTo(object);
    if (!interface)
        return;
    send(interface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0,
         interface->text(QAccessible::Description));
}
