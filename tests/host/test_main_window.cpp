// The main window on the screen it opens on, at the scale factors laptops use: the first window and
// its minimum lie inside the screen's available geometry (in logical and in device pixels), and at
// the smallest window the screen allows the narrow layout's navigation is whole, and a click at the
// centre of each of its entries reaches it. Runs offscreen, under xcb on a 1 600 x 1 200 screen and on
// a 1 280 x 800 one (tests/CMakeLists.txt).

#include "app/features/app/ui/bottom_navigation_bar.h"
#include "app/features/app/ui/shell_page.h"
#include "app/features/app/ui/shell_tab.h"
#include "host/main_window.h"
#include "host/window_fit.h"

#include "support/app_run.h"
#include "support/fake_backend.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The scale factor that QT_SCALE_FACTOR sets, for one test row: the windows the row makes open at
// it. The factor the process started with comes back when the row ends.
class GlobalScaleFactor
{
public:
    explicit GlobalScaleFactor(qreal factor)
        : m_before(QHighDpiScaling::factor(static_cast<const QScreen *>(nullptr)))
    {
        QHighDpiScaling::setGlobalFactor(factor);
    }
    ~GlobalScaleFactor() { QHighDpiScaling::setGlobalFactor(m_before); }
    GlobalScaleFactor(const GlobalScaleFactor &) = delete;
    GlobalScaleFactor &operator=(const GlobalScaleFactor &) = delete;

private:
    qreal m_before;
};

void addScaleRows()
{
    QTest::addColumn<qreal>("factor");
    QTest::newRow("100 %") << qreal(1.0);
    QTest::newRow("125 %") << qreal(1.25);
    QTest::newRow("150 %") << qreal(1.5);
}

QString describe(const QRect &rect)
{
    return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The window's frame in device pixels and the screen's available geometry in device pixels, as the
// platform (the X server) has them.
QRect nativeFrame(const QWidget &window)
{
    const QPlatformWindow *platformWindow = window.windowHandle()->handle();
    return platformWindow->geometry().marginsAdded(platformWindow->frameMargins());
}

QRect nativeAvailable(const QWidget &window)
{
    return window.windowHandle()->screen()->handle()->availableGeometry();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_backend.seedDemo(); }

    void fitsTheRoomTheScreenHas_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        const QSize preferredMinimum(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
        QTest::newRow("room for it: the preferred size, centred")
            << QRect(0, 0, 1600, 1200) << qreal(1) << QMargins() << QRect(160, 190, 1280, 820) << preferredMinimum;
        QTest::newRow("room for it beside a panel, framed")
            << QRect(0, 28, 1920, 1052) << qreal(1) << QMargins(1, 24, 1, 1) << QRect(320, 155, 1280, 820)
            << preferredMinimum;
        QTest::newRow("1 280 x 800 at 100 %: as high as it fits")
            << QRect(0, 0, 1280, 800) << qreal(1) << QMargins() << QRect(0, 0, 1280, 800) << preferredMinimum;
        QTest::newRow("1 280 x 800 at 100 % with a panel and a frame")
            << QRect(0, 0, 1280, 781) << qreal(1) << QMargins(2, 20, 2, 2) << QRect(2, 20, 1276, 759)
            << preferredMinimum;
        // 853 x 533 logical pixels: a pixel off the top and left edges, two off the others.
        QTest::newRow("1 280 x 800 at 150 %")
            << QRect(0, 0, 853, 533) << qreal(1.5) << QMargins() << QRect(1, 1, 850, 530) << QSize(360, 530);
        // The panel of 19 device pixels: 781 device pixels are 520.67 logical ones.
        QTest::newRow("1 280 x 800 at 150 % with a panel and a frame")
            << QRect(0, 13, 853, 521) << qreal(1.5) << QMargins(1, 16, 1, 1) << QRect(2, 30, 848, 501)
            << QSize(360, 501);
        QTest::newRow("1 280 x 800 at 125 %")
            << QRect(0, 0, 1024, 640) << qreal(1.25) << QMargins() << QRect(1, 1, 1021, 637) << QSize(360, 560);
        QTest::newRow("a second screen to the right")
            << QRect(1920, 0, 1280, 1024) << qreal(1) << QMargins() << QRect(1920, 102, 1280, 820) << preferredMinimum;
        QTest::newRow("a tiny screen: the minimum shrinks with it")
            << QRect(0, 0, 320, 240) << qreal(1) << QMargins(0, 20, 0, 0) << QRect(0, 20, 320, 220) << QSize(320, 220);
    }

    void fitsTheRoomTheScreenHas()
    {
        QFETCH(QRect, available);
        QFETCH(qreal, ratio);
        QFETCH(QMargins, frame);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        const PWindowFit fit =
            PWindowFit::compute(available, ratio, frame, QSize(MainWindow::kInitialWidth, MainWindow::kInitialHeight),
                                QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight));
        QCOMPARE(fit.geometry, geometry);
        QCOMPARE(fit.minimum, minimum);
        QVERIFY(available.contains(fit.geometry.marginsAdded(frame)));
    }

    void firstWindowLiesInsideTheScreen_data() { addScaleRows(); }

    void firstWindowLiesInsideTheScreen()
    {
        QFETCH(qreal, factor);
        GlobalScaleFactor scale(factor);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(PTestWindow::settled(&window));
        const QScreen *screen = window.screen();
        QCOMPARE(screen->devicePixelRatio(), factor);
        const QRect available = screen->availableGeometry();
        const QRect frame = window.frameGeometry();
        const QString where = u"frame %1 on the available %2"_s.arg(describe(frame), describe(available));
        QVERIFY2(available.contains(frame), qPrintable(where));
        QVERIFY2(nativeAvailable(window).contains(nativeFrame(window)),
                 qPrintable(u"device pixels: frame %1 on the available %2"_s.arg(describe(nativeFrame(window)),
                                                                              describe(nativeAvailable(window)))));

        // The preferred size where it fits, else as large as the screen allows; centred.
        const QSize frameSize = frame.size() - window.size();
        const QSize room = PWindowFit::safeArea(available, factor).size() - frameSize;
        QCOMPARE(window.size(), QSize(MainWindow::kInitialWidth, MainWindow::kInitialHeight).boundedTo(room));
        QVERIFY2(qAbs((frame.left() - available.left()) - (available.right() - frame.right())) <= 2, qPrintable(where));
        QVERIFY2(qAbs((frame.top() - available.top()) - (available.bottom() - frame.bottom())) <= 2, qPrintable(where));

        // The minimum, framed, fits too; it is the preferred one where there is room for that.
        const QSize minimumFramed = window.minimumSize() + frameSize;
        QVERIFY2(minimumFramed.width() <= available.width() && minimumFramed.height() <= available.height(),
                 qPrintable(u"minimum %1x%2 framed on the available %3"_s.arg(minimumFramed.width())
                                .arg(minimumFramed.height())
                                .arg(describe(available))));
        QCOMPARE(window.minimumSize(), QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight).boundedTo(room));
        window.resize(window.minimumSize());
        QTRY_COMPARE(window.size(), window.minimumSize());
        QVERIFY2(nativeAvailable(window).contains(nativeFrame(window)),
                 qPrintable(u"device pixels: the smallest frame %1 on the available %2"_s.arg(
                     describe(nativeFrame(window)), describe(nativeAvailable(window)))));
    }

    void navigationWholeAtTheSmallestWindow_data() { addScaleRows(); }

    void navigationWholeAtTheSmallestWindow()
    {
        QFETCH(qreal, factor);
        GlobalScaleFactor scale(factor);
        MainWindow window;
        PAppRunTest::AppRun run(m_backend, m_device, window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!m_signedIn) {
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/login"_s, 15000);
            run.signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
            m_signedIn = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.shell() && run.currentRestaurant().has_value(), 20000);

        window.resize(window.minimumSize());
        QTRY_COMPARE(window.size(), window.minimumSize());
        ShellPage *shell = run.shell();
        PBottomNavigationBar *bar = shell->bottomBar();
        QTRY_VERIFY(bar->isVisible());
        const QRect available = window.screen()->availableGeometry();

        // Each section in turn, chosen by a click at its entry's centre: the entry lies whole inside
        // the window and the screen, the click reaches the bar there, and the section's page fits
        // the window above it.
        const QList<PShellTab> &tabs = PShellTab::all();
        for (int index : {1, 2, 3, 4, 0}) {
            QTRY_VERIFY(PTestWindow::settled(&window));
            const QRect entry = bar->destinationRect(index);
            const QRect inWindow(bar->mapTo(&window, entry.topLeft()), entry.size());
            const QRect onScreen(bar->mapToGlobal(entry.topLeft()), entry.size());
            QVERIFY2(window.rect().contains(inWindow), qPrintable(u"entry %1 at %2 in the window's %3"_s.arg(index).arg(
                                                           describe(inWindow), describe(window.rect()))));
            QVERIFY2(available.contains(onScreen), qPrintable(u"entry %1 at %2 on the screen's %3"_s.arg(index).arg(
                                                       describe(onScreen), describe(available))));
            const QWidget *hit = window.childAt(inWindow.center());
            QVERIFY2(hit && (hit == bar || bar->isAncestorOf(hit)), "another widget covers the entry");
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow.center());
            QTRY_COMPARE(run.location(), tabs.at(index).route);
            QTRY_COMPARE(bar->selectedIndex(), index);
            QTRY_VERIFY(PTestWindow::settled(&window));
            QCOMPARE(window.size(), window.minimumSize());
            P_VERIFY_LAYOUT(&window);
        }
    }

private:
    PFakeBackend m_backend;
    PAppRunTest::Device m_device;
    bool m_signedIn = false;
};

P_TEST_MAIN(TestMainWindow)

#include "test_main_window.moc"
