#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/spoken_text.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// What a screen reader gets of shown text: the words, without the marks that isolate outside text
// and without the markup of a rich tool tip; a label of outside text is named and described so.
class TestSpokenText : public QObject
{
    Q_OBJECT

private slots:
    void spokenForm_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("said");
        QTest::newRow("plain") << u"Table 4"_s << u"Table 4"_s;
        QTest::newRow("isolated") << POutsideText::name(u"Table 4"_s) << u"Table 4"_s;
        QTest::newRow("isolated lines") << POutsideText::isolated(u"Slow service,\nwe waited"_s) << u"Slow service, we waited"_s;
        QTest::newRow("an override inside") << u"\u202Etxet\u202C here"_s << u"txet here"_s;
        QTest::newRow("a rich tool tip") << POutsideText::toolTip(u"Cozy atmosphere and nice music."_s)
                                         << u"Cozy atmosphere and nice music."_s;
        QTest::newRow("a tool tip of text that looks like markup")
            << POutsideText::toolTip(u"<b>x</b> & <i>y</i>"_s) << u"<b>x</b> & <i>y</i>"_s;
        QTest::newRow("rich text with a break") << u"<p>first<br>second</p>"_s << u"first second"_s;
        QTest::newRow("a joiner stays") << u"\U0001F469\u200D\U0001F373 chef"_s << u"\U0001F469\u200D\U0001F373 chef"_s;
    }

    void spokenForm()
    {
        QFETCH(QString, shown);
        QFETCH(QString, said);
        QCOMPARE(PSpokenText::of(shown), said);
    }

    // A label of outside text is named by its words and described by its tool tip as said, while
    // it shows them isolated (and cut where they do not fit).
    void anOutsideLabelIsNamedAndDescribedAsSaid()
    {
        PElidedLabel label(1);
        label.resize(60, 20);
        const QString comment = u"We waited \u202Bforty\u202C minutes before anyone took our order."_s;
        label.setFullText(comment);
        label.setToolTip(POutsideText::toolTip(comment));
        QVERIFY(label.text().contains(QChar(0x2068)));
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&label);
        QCOMPARE(read->text(QAccessible::Name), u"We waited forty minutes before anyone took our order."_s);
        QCOMPARE(read->text(QAccessible::Description), u"We waited forty minutes before anyone took our order."_s);

        label.setFullText(u"Cozy"_s);
        label.setToolTip(QString());
        QCOMPARE(read->text(QAccessible::Name), u"Cozy"_s);
        QCOMPARE(read->text(QAccessible::Description), QString());
    }

    void setToolTipDescribesAsSaid()
    {
        QWidget widget;
        PSpokenText::setToolTip(&widget, POutsideText::toolTip(u"Terrace\nby the window"_s));
        QVERIFY(widget.toolTip().startsWith(u"<p>"_s));
        QCOMPARE(QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description), u"Terrace by the window"_s);
    }
};

P_TEST_MAIN(TestSpokenText)
#include "test_spoken_text.moc"
