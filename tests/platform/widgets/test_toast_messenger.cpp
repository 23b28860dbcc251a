/*
 * Tests PToastMessenger, which shows toasts over a window: finding or installing a messenger,
 * where a toast sits and how wide it gets, what happens when toasts follow each other, hiding and
 * painting. show() returns the new toast. current() and pending() give the toast on screen and the
 * one waiting for it to finish hiding. toastShown and toastHidden report each toast. A Timing
 * pairs the display time with the animation time, and with no animation a replacement happens at
 * once.
 */
#include "platform/widgets/toast_messenger.h"
#include "support/test_main.h"

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestToastMessenger : public QObject
{
    Q_OBJECT

private:
    // Sixty seconds on screen, so nothing hides during a test, and no animation, so showing and
    // replacing happen at once.
    static constexpr PToast::Timing kInstant{60s, 0ms};

private slots:
    void findWalksUpTheWindows()
    {
        QWidget window;
        auto *page = new QWidget(&window);
        // Before a messenger exists, or for a null widget, find and forContext give null.
        QVERIFY(!PToastMessenger::find(page));
        QVERIFY(!PToastMessenger::find(nullptr));
        QVERIFY(!PToastMessenger::forContext(nullptr));
        auto *messenger = new PToastMessenger(&window);
        // find walks up from the page to the messenger on its window.
        QCOMPARE(PToastMessenger::find(page), messenger);
        // A dialog over the window finds the window's messenger.
        auto *dialog = new QDialog(&window);
        auto *field = new QWidget(dialog);
        QCOMPARE(PToastMessenger::find(field), messenger);
        QCOMPARE(PToastMessenger::forContext(field), messenger);
    }

    void forContextInstallsOnTheContextsWindow()
    {
        QWidget window;
        auto *page = new QWidget(&window);
        // forContext installs on the page's window the first time, and the second call returns the
        // same messenger.
        PToastMessenger *messenger = PToastMessenger::forContext(page);
        QVERIFY(messenger);
        QCOMPARE(messenger->window(), &window);
        QCOMPARE(PToastMessenger::forContext(page), messenger);
    }

    void toastSitsAtTheBottomCentre()
    {
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PToastMessenger messenger(&window);
        PToast *toast = messenger.show(QStringLiteral("Saved"), Qt::darkGreen, Qt::white, kInstant);
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->parentWidget(), &window);
        // Full opacity at once, since the animation time is zero.
        QCOMPARE(toast->opacity(), 1.0);
        const QRect area = toast->geometry();
        // Centred within one pixel, allowing for rounding.
        QVERIFY(qAbs(area.center().x() - window.rect().center().x()) <= 1);
        // The shadow margin around the message is 10 px; the message is 10 px above the bottom.
        QCOMPARE(area.bottom() + 1 - 10, window.height() - PToast::bottomMargin);
        // A short message takes the minimum width; 20 is the 10 px shadow margin on both sides.
        QCOMPARE(area.width() - 20, PToast::minimumWidth);
        // Follows the window.
        window.resize(600, 500);
        // The new place may follow the resize later, hence QTRY.
        QTRY_COMPARE(toast->geometry().bottom() + 1 - 10, 500 - PToast::bottomMargin);
        QVERIFY(qAbs(toast->geometry().center().x() - 300) <= 1);
    }

    void longTextWrapsWithinTheMaximumWidth()
    {
        QWidget window;
        window.resize(1200, 700);
        window.show();
        PToastMessenger messenger(&window);
        // Too long for one line: the width stops at maximumWidth and the height grows past 48 px
        // inside the shadow.
        const QString text = QString(QStringLiteral("A rather long message ")).repeated(20);
        PToast *toast = messenger.show(text, Qt::red, Qt::white, kInstant);
        QCOMPARE(toast->width() - 20, PToast::maximumWidth);
        QVERIFY(toast->height() - 20 > 48);
        // On a narrow window the margins stay.
        window.resize(400, 500);
        // On a 400 px window the width shrinks to leave windowMargin on each side.
        QTRY_COMPARE(toast->width() - 20, 400 - 2 * PToast::windowMargin);
    }

    void replacementDoesNotWaitForDisplayTime()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        PToastMessenger messenger(&window);
        QSignalSpy shown(&messenger, &PToastMessenger::toastShown);
        QSignalSpy hidden(&messenger, &PToastMessenger::toastHidden);
        const PToast::Timing animated{60s, 30ms};
        QPointer<PToast> first = messenger.show(QStringLiteral("one"), Qt::blue, Qt::white, animated);
        QTRY_COMPARE(first->phase(), PToast::Phase::Visible);
        // A second toast while the first shows: the first starts hiding and the second waits,
        // unseen, as pending.
        QPointer<PToast> second = messenger.show(QStringLiteral("two"), Qt::blue, Qt::white, animated);
        QCOMPARE(first->phase(), PToast::Phase::Hiding);
        QCOMPARE(messenger.current(), first.data());
        QCOMPARE(messenger.pending(), second.data());
        QVERIFY(!second->isVisible());
        // After the first's hide animation the second becomes current; "one" is reported hidden
        // once, and two toasts are reported shown.
        QTRY_COMPARE_WITH_TIMEOUT(messenger.current(), second.data(), 2000);
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden.first().first().toString(), QStringLiteral("one"));
        QCOMPARE(shown.size(), 2);
        // The hidden toast is deleted afterwards, which the QPointer sees as null.
        QTRY_VERIFY(first.isNull());
    }

    void newestWaitingToastWins()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        PToastMessenger messenger(&window);
        const PToast::Timing animated{60s, 30ms};
        messenger.show(QStringLiteral("one"), Qt::blue, Qt::white, animated);
        QTRY_COMPARE(messenger.current()->phase(), PToast::Phase::Visible);
        QPointer<PToast> second = messenger.show(QStringLiteral("two"), Qt::blue, Qt::white, animated);
        // Only one toast waits: "three" replaces "two", and "two" is deleted.
        messenger.show(QStringLiteral("three"), Qt::blue, Qt::white, animated);
        QCOMPARE(messenger.pending()->text(), QStringLiteral("three"));
        QTRY_VERIFY(second.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(messenger.current()->text(), QStringLiteral("three"), 2000);
    }

    void instantReplacement()
    {
        QWidget window;
        window.show();
        PToastMessenger messenger(&window);
        messenger.show(QStringLiteral("one"), Qt::blue, Qt::white, kInstant);
        // With no animation the replacement is immediate, so nothing is pending.
        messenger.show(QStringLiteral("two"), Qt::blue, Qt::white, kInstant);
        QCOMPARE(messenger.current()->text(), QStringLiteral("two"));
        QVERIFY(!messenger.pending());
        QCOMPARE(messenger.current()->phase(), PToast::Phase::Visible);
    }

    void hidesAfterDisplayTime()
    {
        QWidget window;
        window.show();
        PToastMessenger messenger(&window);
        QSignalSpy hidden(&messenger, &PToastMessenger::toastHidden);
        // A 20 ms display time: once hidden, current() is cleared and the toast deleted.
        QPointer<PToast> toast = messenger.show(QStringLiteral("bye"), Qt::blue, Qt::white, {20ms, 0ms});
        QVERIFY(hidden.wait(2000));
        QVERIFY(!messenger.current());
        QTRY_VERIFY(toast.isNull());
    }

    void hideCurrent()
    {
        QWidget window;
        window.show();
        PToastMessenger messenger(&window);
        messenger.show(QStringLiteral("x"), Qt::blue, Qt::white, kInstant);
        // With no animation, hideCurrent clears current at once; calling it again with nothing
        // current is allowed.
        messenger.hideCurrent();
        QVERIFY(!messenger.current());
        messenger.hideCurrent();
    }

    void paintsBackgroundAndText()
    {
        QWidget window;
        window.resize(600, 300);
        window.setStyleSheet(QStringLiteral("background: white"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PToastMessenger messenger(&window);
        PToast *toast = messenger.show(QStringLiteral("Hello"), QColor(0x22, 0xC5, 0x5E), QColor(0xF5, 0xF7, 0xFB), kInstant);
        // The grab includes the 10 px shadow margin, so the message starts at x = 10.
        const QImage image = toast->grab().toImage();
        // Inside the message, next to the left edge: the background colour.
        QCOMPARE(image.pixelColor(10 + 4, image.height() / 2).rgb(), QColor(0x22, 0xC5, 0x5E).rgb());
        bool textDrawn = false;
        // Any pixel with lightness over 200 in this stretch counts as text drawn in the light text
        // colour.
        for (int x = 26; x < 80 && !textDrawn; ++x) {
            for (int y = 10; y < image.height() - 10; ++y) {
                if (image.pixelColor(x, y).lightness() > 200)
                    textDrawn = true;
            }
        }
        QVERIFY(textDrawn);
        // Clicks pass through the toast to the window beneath.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

P_TEST_MAIN(TestToastMessenger)
#include "test_toast_messenger.moc"
