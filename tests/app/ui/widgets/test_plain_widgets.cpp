#include "app/ui/widgets/plain_widgets.h"

#include "support/test_main.h"
#include "support/test_window.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A scroll column's range follows what it holds. A style change (a theme change styles every
// widget anew, one after the other) has it measured once the styling is over, not in the middle of
// it, and a hidden column as it shows.
class TestPlainWidgets : public QObject
{
    Q_OBJECT

    // A column of six labels, taller once the style gives the labels padding.
    static QScrollArea *column(QWidget *window)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        for (int i = 0; i < 6; ++i) {
            auto *label = new QLabel(u"Line %1"_s.arg(i), content);
            label->setFixedWidth(100);
            layout->addWidget(label);
        }
        QScrollArea *scroll = PPlainWidgets::scrollColumn(content, window);
        scroll->resize(200, 200);
        return scroll;
    }

    // The height the column gives what it holds.
    static int contentHeight(QScrollArea *scroll) { return scroll->widget()->height(); }

private slots:
    void cleanup() { qApp->setStyleSheet(QString()); }

    void followsAStyleChangeOnceItIsOver_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden, then shown") << true;
    }
    void followsAStyleChangeOnceItIsOver()
    {
        QFETCH(bool, hidden);
        QWidget window;
        window.resize(200, 200);
        QScrollArea *scroll = column(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PTestWindow::layOut();
        const int before = contentHeight(scroll);
        QVERIFY(before > 6 * 10);
        if (hidden)
            scroll->hide();
        QSignalSpy ranges(scroll->verticalScrollBar(), &QScrollBar::rangeChanged);
        QVERIFY(ranges.isValid());

        qApp->setStyleSheet(u"QLabel { padding: 40px 0px; }"_s);
        QCOMPARE(ranges.size(), 0);
        if (!hidden) {
            QTRY_VERIFY(contentHeight(scroll) >= before + 6 * 40);
            return;
        }
        QCoreApplication::processEvents();
        QCOMPARE(ranges.size(), 0);
        scroll->show();
        QVERIFY(contentHeight(scroll) >= before + 6 * 40);
    }
};

P_TEST_MAIN(TestPlainWidgets)
#include "test_plain_widgets.moc"
