#include "platform/widgets/password_text.h"
#include "support/accessibility_recorder.h"
#include "support/objectless_accessible.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace PPasswordTextTest {

// A password text painted by a widget of its own: an interface without an object of its own.
PObjectlessAccessible *newPaintedPasswordPart()
{
    QAccessible::State state;
    state.passwordEdit = true;
    return new PObjectlessAccessible(QAccessible::EditableText, state);
}

// Accessibility on, as when a screen reader runs, with the test's own handlers.
struct AccessibilityOn
{
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    AccessibilityOn() { platform->setActive(true); }
    ~AccessibilityOn() { platform->setActive(false); }
    AccessibilityOn(const AccessibilityOn &) = delete;
    AccessibilityOn &operator=(const AccessibilityOn &) = delete;
};

// While it lives, `behind` is the process's update handler (none: the platform's bridge) with the
// password text's handler installed in front of it; then the handler that was there before is back.
class HandlerInFront
{
public:
    explicit HandlerInFront(QAccessible::UpdateHandler behind)
        : m_before(QAccessible::installUpdateHandler(behind))
    {
        PPasswordText::install();
    }
    ~HandlerInFront()
    {
        PPasswordText::remove();
        QAccessible::installUpdateHandler(m_before);
    }
    HandlerInFront(const HandlerInFront &) = delete;
    HandlerInFront &operator=(const HandlerInFront &) = delete;

private:
    QAccessible::UpdateHandler m_before;
};

} // namespace PPasswordTextTest

class TestPasswordText : public QObject
{
    Q_OBJECT

    using Told = PAccessibilityRecorder::Told;
    using AccessibilityOn = PPasswordTextTest::AccessibilityOn;
    using HandlerInFront = PPasswordTextTest::HandlerInFront;

private slots:
    // A password field installs the handler; here a plain line edit is asked, so the test does.
    void initTestCase() { PPasswordText::install(); }

    // What a line edit's edits tell assistive technology, by its echo mode: bullets of the same
    // length where the field hides its text, nothing at all where it shows not even the length, the
    // characters where it shows them. Positions and cursors stay as Qt's line control told them.
    void lineEditsTellByTheirEchoMode_data()
    {
        QTest::addColumn<QLineEdit::EchoMode>("echo");
        QTest::addColumn<QString>("expected"); // what the events carry, ● for a bullet
        QTest::newRow("password") << QLineEdit::Password << u"●●●●●●●●●●●●●●●●"_s;
        QTest::newRow("password echo on edit") << QLineEdit::PasswordEchoOnEdit << u"●●●●●●●●●●●●●●●●"_s;
        QTest::newRow("no echo") << QLineEdit::NoEcho << QString();
        QTest::newRow("normal") << QLineEdit::Normal << u"ab1Çab1Çxyab1Çxy"_s;
    }

    void lineEditsTellByTheirEchoMode()
    {
        QFETCH(QLineEdit::EchoMode, echo);
        QFETCH(QString, expected);
        QLineEdit edit;
        edit.setEchoMode(echo);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QTest::keyClicks(&edit, u"ab1Ç"_s);
        edit.setText(u"xy"_s);          // an update: "ab1Ç" out, "xy" in
        edit.insert(u"ab1Ç"_s);
        edit.setSelection(0, 2);
        edit.del();                     // "xy" out
        QCOMPARE(edit.text(), u"ab1Ç"_s);

        const std::vector<Told> events = told.all();
        const QString bullet(PPasswordText::bullet(&edit));
        QCOMPARE(PAccessibilityRecorder::texts(events), QString(expected).replace(u"●"_s, bullet));
        if (expected.isEmpty()) {
            for (const Told &event : events)
                QVERIFY(event.type != QAccessible::TextInserted && event.type != QAccessible::TextRemoved
                        && event.type != QAccessible::TextUpdated);
            return;
        }
        const std::vector<Told> inserts = told.events(QAccessible::TextInserted);
        QCOMPARE(inserts.size(), size_t(5)); // four keys, then insert()
        QCOMPARE(inserts.at(2).position, 2);
        QCOMPARE(inserts.at(2).cursor, 3);
        QCOMPARE(inserts.back().position, 2);
        QCOMPARE(inserts.back().object.data(), &edit);
        const std::vector<Told> updates = told.events(QAccessible::TextUpdated);
        QCOMPARE(updates.size(), size_t(1));
        QCOMPARE(updates.front().position, 0);
        QCOMPARE(updates.front().cursor, 2);
        const std::vector<Told> removals = told.events(QAccessible::TextRemoved);
        QCOMPARE(removals.size(), size_t(1));
        QCOMPARE(removals.front().position, 0);
    }

    // A value change of a password text goes on in bullets; events that carry no text go on as
    // they came, of the same object.
    void otherEventsGoOnAsTheyCame()
    {
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QAccessibleValueChangeEvent value(&edit, u"se"_s);
        QAccessible::updateAccessibility(&value);
        QAccessibleEvent named(&edit, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleTextCursorEvent moved(&edit, 1);
        QAccessible::updateAccessibility(&moved);
        QAccessibleTextSelectionEvent selected(&edit, 0, 1);
        QAccessible::updateAccessibility(&selected);

        const std::vector<Told> events = told.all();
        QCOMPARE(events.size(), size_t(4));
        QCOMPARE(events.at(0).type, QAccessible::ValueChanged);
        QCOMPARE(events.at(1).type, QAccessible::NameChanged);
        QCOMPARE(events.at(2).type, QAccessible::TextCaretMoved);
        QCOMPARE(events.at(2).cursor, 1);
        QCOMPARE(events.at(3).type, QAccessible::TextSelectionChanged);
        for (const Told &event : events)
            QCOMPARE(event.object.data(), &edit);
    }

    // The value a password text's value change carries, as it reaches the bridge.
    void valueChangeCarriesBullets()
    {
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        QString value;
        static QString *heard = nullptr;
        heard = &value;
        const HandlerInFront inFront([](QAccessibleEvent *event) {
            if (event->type() == QAccessible::ValueChanged)
                *heard = static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
        });
        const AccessibilityOn on;
        QVERIFY(QAccessible::isActive());
        QAccessibleValueChangeEvent changed(&edit, u"se"_s);
        QAccessible::updateAccessibility(&changed);
        QCOMPARE(value, QString(2, PPasswordText::bullet(&edit)));
    }

    // A password text without an object of its own (painted by its widget) is told in bullets
    // too, "●" for each character where no style says otherwise.
    void paintedPasswordPartIsToldInBullets()
    {
        auto *part = PPasswordTextTest::newPaintedPasswordPart();
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(part);
        const auto release = qScopeGuard([id] { QAccessible::deleteAccessibleInterface(id); });
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QAccessibleTextInsertEvent inserted(part, 0, u"pw"_s);
        QAccessible::updateAccessibility(&inserted);
        const std::vector<Told> events = told.events(QAccessible::TextInserted);
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events.front().inserted, u"●●"_s);
        QCOMPARE(events.front().part, id);
    }

    // The handler stands in front of the one installed before it and hands every event on to it;
    // installed twice, it is there once; taken out, the one before is back.
    void standsInFrontOfTheHandlerBefore()
    {
        static std::vector<QAccessible::Event> heard;
        heard.clear();
        const HandlerInFront inFront([](QAccessibleEvent *event) { heard.push_back(event->type()); });
        PPasswordText::install(); // a second time
        const AccessibilityOn on;
        QLineEdit edit;
        QAccessibleEvent named(&edit, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QCOMPARE(heard, std::vector<QAccessible::Event>{QAccessible::NameChanged});
        QVERIFY(PPasswordText::remove());
        QVERIFY(!PPasswordText::remove());
        QAccessible::updateAccessibility(&named);
        QCOMPARE(heard.size(), size_t(2));
    }

    // With nothing behind it, the handler hands events to the platform's bridge as Qt would: a
    // table's change of rows reaches the table's interface once, so its row headers still read
    // their own rows (twice, a header that was at row 0 would read row 2's after a row came first).
    void tableChangesReachTheTableOnce()
    {
        const HandlerInFront inFront(nullptr);
        const AccessibilityOn on;
        QVERIFY(QAccessible::isActive());
        QTableWidget table(3, 1);
        table.setVerticalHeaderLabels({u"r0"_s, u"r1"_s, u"r2"_s});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&table);
        QVERIFY(read);
        const auto rowHeaders = [read] {
            QStringList names;
            for (int i = 0; i < read->childCount(); ++i) {
                if (QAccessibleInterface *child = read->child(i); child && child->role() == QAccessible::RowHeader)
                    names.append(child->text(QAccessible::Name));
            }
            return names;
        };
        QCOMPARE(rowHeaders(), (QStringList{u"r0"_s, u"r1"_s, u"r2"_s}));
        table.insertRow(0);
        table.setVerticalHeaderItem(0, new QTableWidgetItem(u"new"_s));
        QCOMPARE(rowHeaders(), (QStringList{u"new"_s, u"r0"_s, u"r1"_s, u"r2"_s}));
    }
};

P_TEST_MAIN(TestPasswordText)
#include "test_password_text.moc"
