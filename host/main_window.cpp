#include "host/main_window.h"

#include "host/engine.h"
#include "host/generated_plugin_registrant.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Parlivo"));
    resize(kInitialWidth, kInitialHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

MainWindow::~MainWindow() = default;

void MainWindow::setUp(std::unique_ptr<PEngine> engine, PPluginRegistry &registry)
{
    m_engine = std::move(engine);
    const QRect frame = geometry();
    setCentralWidget(m_engine->view());
    setGeometry(frame);
    registerGeneratedPlugins(registry);
    m_engine->run();
}
