#pragma once

// The set-up of the tests that read the application through the AT-SPI bus (atspi/ in CTest): the
// window made active, as a window manager makes the window a person works in, and a reader started
// on the bus; for the tests of the whole application, its run on the fake backend, signed in.

#include "support/app_run.h"
#include "support/atspi_reader.h"
#include "support/fake_backend.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace PAtspiTest {

// `window` active and a reader in `reader`, started: it has found this process on the bus and
// hears it. False when either fails (the test has failed then, saying why).
[[nodiscard]] bool listenTo(QWidget *window, std::unique_ptr<PAtspiReader> &reader);

// The name Qt's bridge gives `widget` on the bus.
QString spokenName(QWidget *widget);

// The whole application on the fake backend, and a reader of it on the bus: a test class derives
// from it beside QObject and closes the application in its cleanup().
class AppOnBus
{
protected:
    // A run of the application on m_device, `width` x `height` (a run before it closed first).
    void openApp(int width = 1280, int height = 820);
    // Signed in from the sign-in page, a restaurant loaded; false when it does not get there (the
    // test has failed then).
    [[nodiscard]] bool signIn(const QString &email = PAppRunTest::demoEmail,
                              const QString &password = PAppRunTest::demoPassword);
    // The application's window active and a reader on the bus (listenTo).
    [[nodiscard]] bool listen() { return listenTo(m_run->window.get(), m_reader); }
    // The reader ends first, then the run.
    void closeApp()
    {
        m_reader.reset();
        m_run.reset();
    }

    PFakeBackend m_backend;
    PAppRunTest::Device m_device;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    std::unique_ptr<PAtspiReader> m_reader;
};

} // namespace PAtspiTest
