#pragma once

#include <QMainWindow>

#include <memory>

class PEngine;
class PPluginRegistry;

// The main window: hosts the engine's view, which runs the application library.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 1280;
    static constexpr int kInitialHeight = 820;
    // Below the 960-pixel breakpoint, so the narrow layout is reachable.
    static constexpr int kMinimumWidth = 360;
    static constexpr int kMinimumHeight = 560;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Starts the engine with the application library, keeps the window's frame, and registers the
    // plug-ins in their fixed order; the application's entry runs on the next event-loop turn.
    void setUp(std::unique_ptr<PEngine> engine, PPluginRegistry &registry);

    PEngine *engine() const { return m_engine.get(); }

private:
    std::unique_ptr<PEngine> m_engine;
};
