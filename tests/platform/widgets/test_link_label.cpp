#include "platform/widgets/link_label.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A text whose links the keyboard reaches: Tab goes from link to link and on past the last one,
// Shift+Tab back and on past the first, also where the text begins with a link; a screen reader
// finds the links as links of the text, the one the keyboard is on focused.
class TestLinkLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabWalksTheLinksBothWays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a link inside") << u"I accept the <a href=\"terms\">terms</a> and <a href=\"privacy\">privacy policy</a>"_s;
        QTest::newRow("a link at the start") << u"<a href=\"accept\">I accept the </a><a href=\"terms\">terms</a>"_s;
    }
    void tabWalksTheLinksBothWays()
    {
        QFETCH(QString, text);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton(u"Back"_s);
        column->addWidget(before);
        auto *label = new PLinkLabel;
        label->setText(text);
        column->addWidget(label);
        auto *after = new QPushButton(u"Create Account"_s);
        column->addWidget(after);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(label->focusPolicy(), Qt::StrongFocus);

        const auto press = [](bool forward) {
            if (forward)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            return QApplication::focusWidget();
        };
        before->setFocus(Qt::TabFocusReason);
        QStringList forward;
        for (int i = 0; i < 10 && press(true) == label; ++i)
            forward.append(label->selectedText());
        QCOMPARE(QApplication::focusWidget(), after);
        QStringList backward;
        for (int i = 0; i < 10 && press(false) == label; ++i)
            backward.append(label->selectedText());
        QCOMPARE(QApplication::focusWidget(), before);
        QCOMPARE(forward.size(), 2); // each link, the text around them no stop of its own
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, forward);

        // Enter on the link the keyboard is on opens it.
        QSignalSpy opened(label, &QLabel::linkActivated);
        press(true);
        QCOMPARE(label->focusedLink(), 0);
        QTest::keyClick(label, Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().at(0).toString(), label->links().at(0).href);

        // What a screen reader finds: the text, its links, the focused one.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(read->role(), QAccessible::StaticText);
        QVERIFY(read->text(QAccessible::Name).contains(u"terms"_s));
        QCOMPARE(read->childCount(), 2);
        QCOMPARE(read->child(0)->role(), QAccessible::Link);
        QCOMPARE(read->child(0)->text(QAccessible::Name), label->links().at(0).text.simplified());
        QCOMPARE(read->focusChild(), read->child(0));
        press(true);
        QCOMPARE(read->focusChild(), read->child(1));
        read->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.last().at(0).toString(), label->links().at(1).href);
    }

    // A new text (another language) brings its own links and words to a screen reader.
    void aNewTextBringsItsLinks()
    {
        PLinkLabel label;
        label.setText(u"Read the <a href=\"terms\">terms</a>"_s);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&label);
        QCOMPARE(read->childCount(), 1);
        QCOMPARE(read->child(0)->text(QAccessible::Name), u"terms"_s);

        label.setText(u"Lies die <a href=\"agb\">AGB</a> und den <a href=\"privacy\">Datenschutz</a>"_s);
        QCOMPARE(read->text(QAccessible::Name), u"Lies die AGB und den Datenschutz"_s);
        QCOMPARE(read->childCount(), 2);
        QCOMPARE(read->child(1)->text(QAccessible::Name), u"Datenschutz"_s);
        QSignalSpy opened(&label, &QLabel::linkActivated);
        read->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().at(0).toString(), u"privacy"_s);
    }

    // A click on the words outside the links is told as such; one on a link opens the link only.
    void aClickOnTheWordsIsNoLink()
    {
        PLinkLabel label;
        label.setText(u"I accept the <a href=\"terms\">terms</a>"_s);
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QSignalSpy clicked(&label, &PLinkLabel::textClicked);
        QSignalSpy opened(&label, &QLabel::linkActivated);
        const int middle = label.contentsRect().top() + label.fontMetrics().height() / 2;
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(label.contentsRect().left() + 2, middle));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(opened.size(), 0);
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(label.contentsRect().right() - 4, middle));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(label.contentsRect().left() + 2, middle));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(label.links().size(), 1);
    }
};

P_TEST_MAIN(TestLinkLabel)
#include "test_link_label.moc"
