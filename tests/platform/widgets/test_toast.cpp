#include "platform/widgets/toast.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QTest>

using namespace std::chrono_literals;

// A toast is a notification for a screen reader: named by its message, told as it comes into
// sight (Orca speaks a notification that shows), wherever the keyboard is.
class TestToast : public QObject
{
    Q_OBJECT

private slots:
    void aToastIsANotificationToldAsItShows()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        auto *toast = new PToast(QStringLiteral("Email sent."), Qt::darkGreen, Qt::white, PToast::Timing{60s, 0ms}, &window);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(toast);
        QCOMPARE(read->role(), QAccessible::Notification);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Email sent."));
        QVERIFY(told.events(QAccessible::ObjectShow).empty());
        toast->present();
        const auto shown = told.events(QAccessible::ObjectShow);
        QVERIFY(std::any_of(shown.begin(), shown.end(), [toast](const PAccessibilityRecorder::Told &event) {
            return event.object == toast;
        }));
    }
};

P_TEST_MAIN(TestToast)
#include "test_toast.moc"
