#include "app/features/feedback/ui/feedback_widgets.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The pill of an outside name (the detail's table) shows the name isolated from the text around
// it, and a screen reader hears the name as it is said.
class TestFeedbackWidgets : public QObject
{
    Q_OBJECT

private slots:
    void namePillIsHeardAsSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("a table") << u"Table 5"_s << u"Table 5"_s;
        QTest::newRow("right to left") << u"\u05E9\u05D5\u05DC\u05D7\u05DF 3"_s << u"\u05E9\u05D5\u05DC\u05D7\u05DF 3"_s;
        QTest::newRow("with its own override") << u"\u202ETerrace\u202C by the window"_s << u"Terrace by the window"_s;
        QTest::newRow("with an isolate closer") << u"Bar\u2069 corner"_s << u"Bar corner"_s;
    }

    void namePillIsHeardAsSaid()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        QWidget parent;
        QLabel *pill = PFeedbackWidgets::namePill(name, &parent);
        QVERIFY(pill->text().startsWith(QChar(0x2068)));
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(pill);
        QCOMPARE(read->text(QAccessible::Name), said);
        QVERIFY(!read->text(QAccessible::Description).contains(QChar(0x2068)));
    }
};

P_TEST_MAIN(TestFeedbackWidgets)
#include "test_feedback_widgets.moc"
