/*
 * Checks the message toasts: their default timing, the colours and log line each kind takes in
 * light and dark design, that a new toast replaces the current one at once, that a toast hides
 * after its display time, that nothing shows without a page, and that the pages of one window
 * share one messenger. The design is initialized once for the run and set back to light before
 * each test, which also builds a shown 800×600 window with one page and drops it in cleanup. Tests
 * reach a toast through the messenger found from the page, and read log lines through a sink that
 * collects every entry.
 */
#include "app/ui/design/design.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/widgets/toast_messenger.h"
#include "support/test_main.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Holds a logger whose sink appends each entry it writes, so a test can count and read the log
// lines one toast call produced.
struct LogCapture
{
    // The logger handed to the toasts under test; shared, so the toasts can keep it for as long as
    // they live.
    std::shared_ptr<ParlivoLogger> logger = std::make_shared<ParlivoLogger>(false);
    QList<ParlivoLogger::Entry> entries;

    LogCapture()
    {
        // The sink captures this, so each test declares its capture before its toasts and the
        // capture is destroyed after them.
        logger->addSink([this](const ParlivoLogger::Entry &entry) { entries.append(entry); });
    }
};

} // namespace

class TestMessageToast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Done once for the whole run; init only switches between light and dark.
        m_design.initialize(std::make_shared<ParlivoLogger>(false));
    }

    void init()
    {
        // Every test starts from the light design, since some colour rows switch to dark.
        m_design.apply(false);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        // The page is owned by the window and goes with it in cleanup; toasts are shown on it.
        m_page = new QWidget(m_window.get());
        // Shown, so a toast on it can itself be visible, which the colour test asserts.
        m_window->show();
    }

    void cleanup()
    {
        // Destroys the window with its page and the messenger under it, so no toast carries over
        // into the next test.
        m_window.reset();
    }

    void defaultTimingIsPinned()
    {
        // The defaults are 4000 ms on screen and 250 ms to come in or go out; a PMessageToast
        // built with only a logger takes the same.
        QCOMPARE(PToast::defaultTiming().display, 4000ms);
        QCOMPARE(PToast::defaultTiming().animation, 250ms);
        PMessageToast toasts(std::make_shared<ParlivoLogger>(false));
        QCOMPARE(toasts.timing().display, 4000ms);
        QCOMPARE(toasts.timing().animation, 250ms);
    }

    // Six rows, each kind in light and dark: error logs at Error level, info and success both at
    // Info, and the foreground depends only on light or dark, the same for all three kinds.
    void kindsTakeTheirColoursAndLogLines_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<int>("level");
        const int info = int(ParlivoLogger::Level::Info);
        const int error = int(ParlivoLogger::Level::Error);
        QTest::newRow("error light") << "error" << false << QColor::fromRgba(0xFFEF4444) << QColor::fromRgba(0xFFF5F7FB) << error;
        QTest::newRow("error dark") << "error" << true << QColor::fromRgba(0xFFF56565) << QColor::fromRgba(0xFF1A1B2E) << error;
        QTest::newRow("info light") << "info" << false << QColor::fromRgba(0xFF1152D4) << QColor::fromRgba(0xFFF5F7FB) << info;
        QTest::newRow("info dark") << "info" << true << QColor::fromRgba(0xFF7EADF8) << QColor::fromRgba(0xFF1A1B2E) << info;
        QTest::newRow("success light") << "success" << false << QColor::fromRgba(0xFF22C55E) << QColor::fromRgba(0xFFF5F7FB) << info;
        QTest::newRow("success dark") << "success" << true << QColor::fromRgba(0xFF66D98A) << QColor::fromRgba(0xFF1A1B2E) << info;
    }

    void kindsTakeTheirColoursAndLogLines()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(int, level);
        m_design.apply(dark);
        LogCapture log;
        // A 60 s display and no animation keep the toast on screen, fully shown, for the whole
        // check.
        PMessageToast toasts(log.logger, {60s, 0ms});
        // The markup must come through unchanged, both as the toast's text and in the log line.
        const QString text = QStringLiteral("Saved <b>menu</b>");
        if (kind == QLatin1String("error"))
            toasts.showError(m_page, text);
        else if (kind == QLatin1String("info"))
            toasts.showInfo(m_page, text);
        else
            toasts.showSuccess(m_page, text);

        // Looked up from the page, the messenger must belong to the page's top-level window.
        PToastMessenger *messenger = PToastMessenger::find(m_page);
        QVERIFY(messenger);
        QCOMPARE(messenger->window(), m_window.get());
        PToast *toast = messenger->current();
        QVERIFY(toast);
        QCOMPARE(toast->text(), text);   // plain text, tags and all
        QCOMPARE(toast->background(), background);
        QCOMPARE(toast->foreground(), foreground);
        QVERIFY(toast->isVisible());

        // Each show writes exactly one log line, e.g. for kind info "[UI] info: Saved
        // <b>menu</b>", with no error text and no stack trace.
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(int(log.entries.first().level), level);
        QCOMPARE(log.entries.first().message, QStringLiteral("[UI] ") + kind + QStringLiteral(": ") + text);
        QVERIFY(log.entries.first().errorText.isEmpty());
        QVERIFY(log.entries.first().stackTrace.isEmpty());
    }

    void newToastReplacesCurrentOneAtOnce()
    {
        LogCapture log;
        // A display time far longer than the test may wait: the replacement must not wait for it.
        PMessageToast toasts(log.logger, {60s, 40ms});
        toasts.showInfo(m_page, QStringLiteral("first"));
        PToastMessenger *messenger = PToastMessenger::find(m_page);
        QVERIFY(messenger);
        QPointer<PToast> first = messenger->current();
        QVERIFY(first);
        // The first toast must finish coming in, so the replacement meets a fully shown toast.
        QTRY_COMPARE_WITH_TIMEOUT(first->phase(), PToast::Phase::Visible, 2000);

        toasts.showError(m_page, QStringLiteral("second"));
        // The second show puts the first into Hiding at once, not after its 60 s, and holds the
        // second as pending until the first has gone.
        QCOMPARE(first->phase(), PToast::Phase::Hiding);
        QVERIFY(messenger->pending());
        QCOMPARE(messenger->pending()->text(), QStringLiteral("second"));
        // The second becomes current after the first's 40 ms hide, and the first is then deleted,
        // which the QPointer shows as null.
        QTRY_VERIFY_WITH_TIMEOUT(messenger->current() && messenger->current()->text() == QStringLiteral("second"), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 2000);
        QCOMPARE(log.entries.size(), 2);
        QCOMPARE(log.entries.at(1).message, QStringLiteral("[UI] error: second"));
    }

    void toastHidesAfterDisplayTime()
    {
        // A 30 ms display and no animation: the toast should be gone well within the 2 s wait.
        PMessageToast toasts(std::make_shared<ParlivoLogger>(false), {30ms, 0ms});
        toasts.showSuccess(m_page, QStringLiteral("done"));
        PToastMessenger *messenger = PToastMessenger::find(m_page);
        QVERIFY(messenger && messenger->current());
        QTRY_VERIFY_WITH_TIMEOUT(!messenger->current(), 2000);
    }

    void withoutPlaceForMessagesNothingIsShown()
    {
        LogCapture log;
        PMessageToast toasts(log.logger, {60s, 0ms});
        // With a null page there is no window to show in: each call writes one Warning line
        // holding its text, and no messenger is made.
        toasts.showError(nullptr, QStringLiteral("lost"));
        toasts.showSuccess(nullptr, QStringLiteral("lost too"));
        QCOMPARE(log.entries.size(), 2);
        for (const auto &entry : log.entries) {
            QCOMPARE(entry.level, ParlivoLogger::Level::Warning);
            QVERIFY(entry.message.contains(QStringLiteral("lost")));
        }
        QVERIFY(!PToastMessenger::find(m_page));
    }

    void messengerIsSharedByPagesOfOneWindow()
    {
        PMessageToast toasts(std::make_shared<ParlivoLogger>(false), {60s, 0ms});
        // A second page in the same window, owned by it like the first.
        auto *other = new QWidget(m_window.get());
        toasts.showInfo(m_page, QStringLiteral("one"));
        toasts.showInfo(other, QStringLiteral("two"));
        QCOMPARE(PToastMessenger::find(m_page), PToastMessenger::find(other));
        // One messenger per window: the second show reuses it, and its current toast carries the
        // latest text.
        QCOMPARE(m_window->findChildren<PToastMessenger *>().size(), 1);
        QCOMPARE(PToastMessenger::find(other)->current()->text(), QStringLiteral("two"));
    }

private:
    PDesign m_design;
    // Owns the window; the page is owned by the window and only pointed at here.
    std::unique_ptr<QWidget> m_window;
    QWidget *m_page = nullptr;
};

P_TEST_MAIN(TestMessageToast)
#include "test_message_toast.moc"
