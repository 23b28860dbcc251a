#include "platform/widgets/keyboard_menu.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// A menu a button opens from the keyboard starts on its first item that can be chosen, which a
// screen reader is told of as the focus; opened with the pointer it starts on none, as Qt's menus do.
class TestKeyboardMenu : public QObject
{
    Q_OBJECT

private slots:
    void startsOnTheFirstItemFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("firstUnavailable");
        QTest::addColumn<QString>("current"); // the item current once the menu shows; none: empty
        QTest::newRow("Space") << true << false << u"Rename table"_s;
        QTest::newRow("Space, the first item unavailable") << true << true << u"Print"_s;
        QTest::newRow("a click") << false << false << QString();
        QTest::newRow("a click after a key") << false << false << QString();
    }
    void startsOnTheFirstItemFromTheKeyboard()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, firstUnavailable);
        QFETCH(QString, current);
        QWidget window;
        auto *button = new QToolButton(&window);
        button->setText(u"QR actions"_s);
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        menu->addSeparator();
        QAction *rename = menu->addAction(u"Rename table"_s);
        rename->setEnabled(!firstUnavailable);
        menu->addAction(u"Print"_s);
        menu->addAction(u"Delete"_s);
        button->setMenu(menu);
        PKeyboardMenu::install(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        if (QString(QTest::currentDataTag()) == u"a click after a key"_s) {
            // A key the button heard before the click does not count.
            QTest::keyClick(button, Qt::Key_Shift);
        }

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        // The menu runs an event loop of its own while it shows: it is read (once the events
        // posted as it showed have run) and closed from inside that loop.
        std::optional<QString> seen;
        std::function<void()> look;
        look = [&] {
            QTimer::singleShot(10, &window, [&] {
                auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!shown) {
                    look();
                    return;
                }
                if (current.isEmpty()) {
                    // A fixed wait, past the time a menu opened from the keyboard waits for its
                    // window's activation: no item becomes current.
                    QTest::qWait(500);
                } else {
                    // The window's activation (none here) or a while, then the first item.
                    // (Waited for here, inside the menu's loop: a failure there would leave it open.)
                    if (!QTest::qWaitFor([shown] { return shown->activeAction(); }, 2000))
                        qWarning("no item became current");
                }
                seen = shown->activeAction() ? shown->activeAction()->text() : QString();
                shown->close();
            });
        };
        look();
        if (byKey)
            QTest::keyClick(button, Qt::Key_Space);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(seen.has_value());
        QCOMPARE(*seen, current);

        // A reader is told of the current item as the focus, in the menu.
        QStringList focused;
        for (const PAccessibilityRecorder::Told &event : told.events(QAccessible::Focus)) {
            if (event.object == menu && event.child >= 0)
                focused.append(QAccessible::queryAccessibleInterface(menu)->child(event.child)->text(QAccessible::Name));
        }
        QCOMPARE(focused, current.isEmpty() ? QStringList() : QStringList{current});
    }
};

P_TEST_MAIN(TestKeyboardMenu)
#include "test_keyboard_menu.moc"
