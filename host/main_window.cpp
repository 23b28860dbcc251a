#include "host/main_window.h"

#include "host/engine.h"
#include "host/generated_plugin_registrant.h"
#include "host/window_fit.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Parlivo"));
    if (QScreen *screen = openingScreen()) {
        const PWindowFit fit = fitFor(*screen, {});
        setMinimumSize(fit.minimum);
        setGeometry(fit.geometry);
    } else {
        resize(kInitialWidth, kInitialHeight);
    }
}

MainWindow::~MainWindow() = default;

QScreen *MainWindow::openingScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void MainWindow::setUp(std::unique_ptr<PEngine> engine, PPluginRegistry &registry)
{
    m_engine = std::move(engine);
    const QRect frame = geometry();
    setCentralWidget(m_engine->view());
    setGeometry(frame);
    registerGeneratedPlugins(registry);
    m_engine->run();
}

PWindowFit MainWindow::fitFor(const QScreen &screen, const QMargins &frame)
{
    return PWindowFit::forScreen(screen, frame, QSize(kInitialWidth, kInitialHeight),
                                 QSize(kMinimumWidth, kMinimumHeight));
}

bool MainWindow::event(QEvent *event)
{
    // The frame is known once the window is shown: at once where the platform draws it, on X11 once
    // the window manager has framed the window, which it then shows (exposes) or moves. Before the
    // base class handles the event, which may delete the window (a deferred delete).
    if (m_frameUnknown) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && windowHandle())
            windowHandle()->installEventFilter(this);
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
            fitToKnownFrame();
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_frameUnknown && watched == windowHandle() && event->type() == QEvent::Expose)
        fitToKnownFrame();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitToKnownFrame()
{
    QWindow *window = windowHandle();
    if (!window || !isVisible())
        return;
    const QMargins frame = window->frameMargins();
    if (frame.isNull())
        return;
    m_frameUnknown = false;
    window->removeEventFilter(this);
    // A window the owner or the window manager has already made maximised or full-screen stays so.
    const QScreen *screen = window->screen();
    if (!screen || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const PWindowFit fit = fitFor(*screen, frame);
    setMinimumSize(fit.minimum);
    // Where the window manager has placed the framed window inside the screen's free area, it stays.
    if (!PWindowFit::safeArea(screen->availableGeometry(), screen->devicePixelRatio()).contains(frameGeometry()))
        setGeometry(fit.geometry);
}
