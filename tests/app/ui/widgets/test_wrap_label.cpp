#include "app/ui/widgets/wrap_label.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The question beside its button under a form, centred in its row, as on the account pages.
class TestWrapLabel : public QObject
{
    Q_OBJECT

private slots:
    // With room, the question stays on one line (a word-wrapping QLabel would break it in two);
    // without, it takes more lines and keeps within the row, never wider than its room.
    void wrapsOnlyWhenNarrowerThanItsLine_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("wide") << 600 << 1;
        QTest::newRow("just wide enough") << 0 << 1;
        QTest::newRow("narrow") << 240 << 2;
    }
    void wrapsOnlyWhenNarrowerThanItsLine()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *question = new PWrapLabel;
        question->setText(u"Sie haben bereits ein Konto?"_s);
        auto *button = new QPushButton(u"Anmelden"_s);
        layout->addStretch(1);
        layout->addWidget(question);
        layout->addWidget(button);
        layout->addStretch(1);
        if (width == 0)
            width = question->sizeHint().width() + button->sizeHint().width();
        PTestWindow window;
        window.show(row, width, 200);
        QTRY_VERIFY(PTestWindow::settled(window.get()));

        // The lines it lays its text in at the width the row gave it.
        const int lineSpacing = question->fontMetrics().lineSpacing();
        const int needed = question->heightForWidth(question->width());
        QCOMPARE((needed + lineSpacing / 2) / lineSpacing, lines);
        QVERIFY2(question->height() >= needed, qPrintable(u"%1 px high, its lines need %2"_s.arg(question->height()).arg(needed)));
        QVERIFY(question->geometry().right() < button->geometry().left());
        QVERIFY(button->geometry().right() < width);
    }
};

P_TEST_MAIN(TestWrapLabel)

#include "test_wrap_label.moc"
