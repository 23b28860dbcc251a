/*
 * Sets up tests that read the application through the AT-SPI bus. It activates a window and starts
 * a reader on it, reads a widget's accessible name, and opens and signs in a run of the
 * application on the fake backend.
 */
#include "support/app_on_bus.h"

#include <QAccessible>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace PAtspiTest {

bool listenTo(QWidget *window, std::unique_ptr<PAtspiReader> &reader)
{
    bool listening = false;
    // QVERIFY returns from the function it is in, which must return void. The lambda takes that
    // return, so a failed check leaves listening false and the test stops.
    [&] {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        reader = std::make_unique<PAtspiReader>();
        QVERIFY2(reader->start(), qPrintable(reader->error()));
        listening = true;
    }();
    return listening;
}

QString spokenName(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

void AppOnBus::openApp(int width, int height)
{
    // Any reader of the previous run ends before that run does.
    closeApp();
    m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_device, width, height);
}

bool AppOnBus::signIn(const QString &email, const QString &password)
{
    bool signedIn = false;
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
        m_run->signIn(email, password);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant(), 15000);
        signedIn = true;
    }();
    return signedIn;
}

} // namespace PAtspiTest
