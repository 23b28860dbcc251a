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
    if (QScreen *screen = openingScreen())
        fitTo(*screen, {});
    else
        resize(kInitialWidth, kInitialHeight);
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

void MainWindow::fitTo(const QScreen &screen, const QMargins &frame)
{
    const PWindowFit fit = PWindowFit::forScreen(screen, frame, QSize(kInitialWidth, kInitialHeight),
                                                 QSize(kMinimumWidth, kMinimumHeight));
    setMinimumSize(fit.minimum);
    setGeometry(fit.geometry);
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The frame is known once the window is shown (on X11 once the window manager has framed it and
    // then moved it, its frame's top-left where the window was asked to be): the first fit could not
    // know it.
    const QEvent::Type type = event->type();
    if (m_frameUnknown && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
        fitToKnownFrame();
    return handled;
}

void MainWindow::fitToKnownFrame()
{
    const QWindow *window = windowHandle();
    if (!window || !isVisible())
        return;
    const QMargins frame = window->frameMargins();
    if (frame.isNull())
        return;
    m_frameUnknown = false;
    // A window the owner or the window manager has already made maximised or full-screen stays so.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (const QScreen *screen = window->screen())
        fitTo(*screen, frame);
}
