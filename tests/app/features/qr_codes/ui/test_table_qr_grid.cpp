/*
 * Checks the table QR grid and its parts as bare widgets, with no application or backend: the
 * static width rules against the grid's own height, the creation and reuse of cards as the visible
 * area moves over a long list, the card's date and label text, and the preview's pixels and
 * decoded content. Each function builds its own widgets from the tables made by table(), all
 * linking to kBase.
 */
#include "app/features/qr_codes/ui/qr_code_preview.h"
#include "app/features/qr_codes/ui/table_qr_card.h"
#include "app/features/qr_codes/ui/table_qr_grid.h"
#include "app/ui/design/design.h"
#include "support/test_main.h"
#include "tests/platform/qr/qr_decode.h"

#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a table from its number alone, e.g. 7 gives id "table-7", label "Table 7" and a code
// ending in "000000000007" (number padded to twelve digits); the default time is the one the date
// test reads.
TableModel table(int number, const QString &createdAt = u"2025-03-05T23:30:00+02:00"_s)
{
    return TableModel(u"table-%1"_s.arg(number), u"restaurant-1"_s, u"Table %1"_s.arg(number),
                      u"6f1c1c3e-51a8-4c3c-9a0a-%1"_s.arg(number, 12, 10, QLatin1Char('0')),
                      *PUtcTimestamp::parse(createdAt));
}

// Base address handed to every card and preview, so expected links are built with the same base
// through qrUrl.
const QUrl kBase(u"http://127.0.0.1:54321"_s);

} // namespace

// The grid's width rules, its constant number of cards however long the list, the card's date,
// and a preview that stays sharp and scannable at its smallest size.
class TestTableQrGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers the design fonts before any widget measures text, since the grid's sizes and the
    // card's labels depend on them.
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    // Rows sit on both sides of each boundary: 1380 gives four columns and 1379 three; 560 gives
    // two columns with a 204 code and 559 one column back at 220; 180 gives the smallest code,
    // 120, the size the preview test uses.
    void widthRules_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("qrSize");
        QTest::newRow("1380") << 1380 << 4 << 220;
        QTest::newRow("1379") << 1379 << 3 << 220;
        QTest::newRow("1120") << 1120 << 3 << 220;
        QTest::newRow("1000") << 1000 << 2 << 220;
        QTest::newRow("560") << 560 << 2 << 204;
        QTest::newRow("559") << 559 << 1 << 220;
        QTest::newRow("300") << 300 << 1 << 220;
        QTest::newRow("180") << 180 << 1 << 120;
    }

    void widthRules()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, qrSize);
        QCOMPARE(PTableQrGrid::columnsFor(width), columns);
        QCOMPARE(PTableQrGrid::qrSizeFor(width), qrSize);
        PTableQrGrid grid;
        grid.setTables({table(1), table(2), table(3), table(4), table(5)}, kBase);
        // Rows by rounding up, e.g. five tables in two columns make three rows.
        const int rows = (5 + columns - 1) / columns;
        // Each row is the code size plus 132 high with 16 between rows, e.g. at 1000: 3 × (220 +
        // 132) + 2 × 16 = 1088.
        QCOMPARE(grid.heightForWidth(width), rows * (qrSize + 132) + (rows - 1) * 16);
    }

    void onlyTheRowsInViewHaveCards()
    {
        QList<TableModel> tables;
        for (int i = 1; i <= 500; ++i)
            tables.append(table(i));
        PTableQrGrid grid;
        // The grid gets its full height for 500 tables before the tables arrive, so the visible
        // area set next lies inside it.
        grid.resize(1000, grid.heightForWidth(1000));
        grid.setTables(tables, kBase);
        grid.setVisibleArea(QRect(0, 0, 1000, 800));
        // Rows of 352 + 16 pixels: rows 0..2 in view, and one more below.
        QCOMPARE(grid.cards().keys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        const int before = int(grid.findChildren<PTableQrCard *>().size());

        // Row 100 starts at 100 × 368 = 36800; the view reaches 37600, i.e. rows 100..102, so 198
        // is the row above and 207 the last card of row 103 below.
        const int top = 100 * 368;
        grid.setVisibleArea(QRect(0, top, 1000, 800));
        const QList<int> shown = grid.cards().keys();
        QCOMPARE(shown.first(), 198);
        QCOMPARE(shown.last(), 207);
        // Cards that scrolled away are reused, in their new places.
        QVERIFY(grid.findChildren<PTableQrCard *>().size() <= before + 2);
        PTableQrCard *card = grid.cards().value(200);
        // Index 200 is the 201st table, hence "Table 201".
        QCOMPARE(card->table()->label(), u"Table 201"_s);
        QCOMPARE(card->geometry(), grid.cellRect(200));
        QCOMPARE(card->preview()->link(), tables.at(200).qrUrl(kBase));
    }

    void cardShowsTheStoredDateInUtc()
    {
        PTableQrCard card;
        card.resize(400, 352);
        card.setTable(table(1), kBase, 220);
        // 23:30 at +02:00 is 21:30 UTC on the same day; plain numbers.
        QCOMPARE(card.dateWidget()->text(), u"Created 5/3/2025"_s);
        // 23:30 at -02:00 is 01:30 UTC on 1 December, so the date moves to the next day and month;
        // dates read day/month/year.
        card.setTable(table(2, u"2025-11-30T23:30:00-02:00"_s), kBase, 220);
        QCOMPARE(card.dateWidget()->text(), u"Created 1/12/2025"_s);
        QCOMPARE(card.labelWidget()->text(), u"Table 2"_s);
        // Plain text, so a label holding markup characters is shown as typed.
        QCOMPARE(card.labelWidget()->textFormat(), Qt::PlainText);
    }

    void previewIsSharpAndScansAtItsSmallestSize()
    {
        PQrCodePreview preview;
        preview.resize(120, 120);
        const QString link = table(7).qrUrl(kBase);
        preview.setLink(link);
        // RGB32 drops alpha, so the check compares colour only.
        const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Whole-pixel modules: nothing but black and white.
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                QVERIFY2(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255), qPrintable(u"%1,%2"_s.arg(x).arg(y)));
            }
        }
        const PDecodedQr decoded = PQrDecode::decode(shot);
        QVERIFY(decoded.valid);
        QCOMPARE(decoded.text, link);
        QCOMPARE(decoded.ecLevel, u"M"_s);
        // Encoded once per link.
        QCOMPARE(PQrCodePreview::modulesOf(link).cacheKey(), PQrCodePreview::modulesOf(link).cacheKey());
    }
};

P_TEST_MAIN(TestTableQrGrid)
#include "test_table_qr_grid.moc"
