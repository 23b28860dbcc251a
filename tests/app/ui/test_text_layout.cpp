#include "app/ui/design/design.h"
#include "app/ui/text_layout.h"
#include "support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// The text layout shared by the designer's preview, the card export and the frame growth.
class TestTextLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void shortTextKeepsItsNaturalWidth()
    {
        const PTextLayout layout(QStringLiteral("Table 4"), {5.0, 700, {}}, 100);
        QCOMPARE(layout.lineCount(), 1);
        QCOMPARE(layout.lines(), QStringList{QStringLiteral("Table 4")});
        QVERIFY(!layout.isElided());
        QVERIFY(layout.width() > 10 && layout.width() < 30);
        // One line is about 1.2 em high with Inter.
        QVERIFY(layout.height() > 5.5 && layout.height() < 7.0);
    }

    void resultsScaleWithTheUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << QStringLiteral("Feedback für Bistro Rosa");
        QTest::newRow("wrapped") << QStringLiteral("Danke, dass du bei Bistro Rosa warst! Wir freuen uns auf dein Feedback.");
        QTest::newRow("cut") << QString(QStringLiteral("word ")).repeated(80);
    }

    // The same text in millimetres and in pixels at 300 dpi breaks into the same lines and has the
    // same size: the preview, the export and the frame growth agree.
    void resultsScaleWithTheUnits()
    {
        QFETCH(QString, text);
        const double pxPerMm = 300 / 25.4;
        const PTextLayout mm(text, {13 * 25.4 / 72, 700, {}}, 74, 6);
        const PTextLayout px(text, {13 * 25.4 / 72 * pxPerMm, 700, {}}, 74 * pxPerMm, 6);
        QCOMPARE(px.lines(), mm.lines());
        QVERIFY(std::abs(px.width() - mm.width() * pxPerMm) < 1e-6 * px.width() + 1e-9);
        QVERIFY(std::abs(px.height() - mm.height() * pxPerMm) < 1e-6 * px.height() + 1e-9);
        QVERIFY(mm.width() <= 74);
    }

    void longTextStopsAtSixLinesWithDots()
    {
        QStringList tenLines;
        for (int i = 1; i <= 10; ++i)
            tenLines.append(QStringLiteral("This is caption line number %1 of ten").arg(i));
        const PTextLayout layout(tenLines.join(QLatin1Char(' ')), {4.0, 700, {}}, 60, 6);
        QCOMPARE(layout.lineCount(), 6);
        QVERIFY(layout.isElided());
        QVERIFY(layout.lines().last().endsWith(QStringLiteral("...")));
        QVERIFY(!layout.lines().last().contains(QChar(0x2026)));
        QVERIFY(layout.width() <= 60);
        // Wrapped text is as wide as the limit allows (its unwrapped width is larger).
        QVERIFY(layout.width() > 50);

        // Hard line breaks count as lines too.
        const PTextLayout broken(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh"), {4.0, 700, {}}, 60, 6);
        QCOMPARE(broken.lines(), (QStringList{"a", "b", "c", "d", "e", "f..."}));
        const PTextLayout two(QStringLiteral("Table\r\nfour"), {4.0, 700, {}}, 60, 6);
        QCOMPARE(two.lines(), (QStringList{"Table", "four"}));
    }

    void wordsWiderThanTheLimitBreakAnywhere()
    {
        const PTextLayout layout(QString(40, QLatin1Char('W')), {5.0, 700, {}}, 20, 6);
        QVERIFY(layout.lineCount() > 1);
        QVERIFY(layout.width() <= 20 + 1e-9);
    }

    void cutsKeepWholeCodePoints()
    {
        // Emoji outside the basic plane: a cut never leaves half a surrogate pair.
        const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
        const PTextLayout layout(grin.repeated(200), {5.0, 400, {}}, 30, 1);
        QVERIFY(layout.isElided());
        const QString line = layout.lines().first();
        QVERIFY(line.endsWith(QStringLiteral("...")));
        const QString kept = line.chopped(3);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept.size() % 2, 0);
        QCOMPARE(kept, grin.repeated(kept.size() / 2));
    }

    void nothingToLayOut()
    {
        QCOMPARE(PTextLayout().size(), QSizeF(0, 0));
        QCOMPARE(PTextLayout(QStringLiteral("x"), {0.0, 700, {}}, 10).lineCount(), 0);
        QCOMPARE(PTextLayout(QStringLiteral("x"), {qQNaN(), 700, {}}, 10).lineCount(), 0);
        QCOMPARE(PTextLayout(QStringLiteral("x"), {4.0, 700, {}}, 0).lineCount(), 0);
        // No width limit: one line as long as the text.
        const PTextLayout unlimited(QString(QStringLiteral("word ")).repeated(30).trimmed(), {4.0, 700, {}}, qInf());
        QCOMPARE(unlimited.lineCount(), 1);
    }

    void heavierWeightIsWider()
    {
        const QString text = QStringLiteral("Restaurant Parlivo");
        QVERIFY(PTextLayout(text, {5.0, 700, {}}, 500).width() > PTextLayout(text, {5.0, 400, {}}, 500).width());
    }

    // Painting puts centred lines where the layout measured them, at any scale.
    void paintsCentredLinesInsideItsBox()
    {
        const PTextLayout layout(QStringLiteral("Wide first line here\nshort"), {10.0, 700, {}}, 500);
        QCOMPARE(layout.lineCount(), 2);
        const double scale = 3.0;
        QImage image(int(layout.width() * scale) + 40, int(layout.height() * scale) + 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            layout.paint(painter, QPointF(20, 20), Qt::black, scale);
        }
        QRect inked;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    inked |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!inked.isEmpty());
        QVERIFY(inked.left() >= 18 && inked.right() <= 20 + layout.width() * scale + 2);
        QVERIFY(inked.top() >= 18 && inked.bottom() <= 20 + layout.height() * scale + 2);
        // The second, short line is centred: its ink starts well right of the first line's.
        int secondLineLeft = image.width();
        const int secondTop = 20 + int(layout.height() * scale / 2) + 4;
        for (int y = secondTop; y < 20 + int(layout.height() * scale); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    secondLineLeft = std::min(secondLineLeft, x);
            }
        }
        QVERIFY(secondLineLeft > inked.left() + 20);
    }
};

P_TEST_MAIN(TestTextLayout)
#include "test_text_layout.moc"
