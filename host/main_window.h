#pragma once

#include <QMainWindow>
#include <QMargins>

#include <memory>

class PEngine;
class PPluginRegistry;
struct PWindowFit;
class QScreen;

// The main window: hosts the engine's view, which runs the application library. It opens inside the
// available geometry of the screen it opens on (see PWindowFit): at its preferred size where that
// fits, smaller where it does not, centred, with a minimum that never exceeds the screen.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 1280;
    static constexpr int kInitialHeight = 820;
    // Below the 960-pixel breakpoint, so the narrow layout is reachable; a screen with less room
    // gets a smaller minimum.
    static constexpr int kMinimumWidth = 360;
    static constexpr int kMinimumHeight = 560;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Starts the engine with the application library, keeps the window's frame, and registers the
    // plug-ins in their fixed order; the application's entry runs on the next event-loop turn.
    void setUp(std::unique_ptr<PEngine> engine, PPluginRegistry &registry);

    PEngine *engine() const { return m_engine.get(); }

    // The screen a new window opens on: the one under the pointer, else the primary screen.
    static QScreen *openingScreen();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static PWindowFit fitFor(const QScreen &screen, const QMargins &frame);
    void fitToKnownFrame();

    std::unique_ptr<PEngine> m_engine;
    // Until the window manager tells the frame of the shown window, the first fit assumed none.
    bool m_frameUnknown = true;
};
