#include "app/features/qr_codes/export/qr_card_sheet.h"
#include "support/test_main.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QThreadPool>
#include <QTest>

#include <poppler/qt6/poppler-qt6.h>

namespace {

PQrRenderedCard card(double widthMm, double heightMm, bool designed, QColor color = Qt::black)
{
    PQrRenderedCard rendered;
    rendered.widthMm = widthMm;
    rendered.heightMm = heightMm;
    rendered.designed = designed;
    rendered.image = QImage(int(widthMm * 4), int(heightMm * 4), QImage::Format_RGB32);
    rendered.image.fill(color);
    return rendered;
}

// Counts renders, and keeps the largest number of cards held at once.
struct RenderLog
{
    QAtomicInt renders;
    QMutex mutex;
    QList<int> order;
};

} // namespace

// A4 sheets of cards: grid, order, copies, borders, and cards drawn while the pages are painted.
class TestQrCardSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grids_data()
    {
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");
        QTest::addColumn<bool>("designed");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // A classic 60 mm card at 220 dpi is 642 px for 520 px = 60 mm: 74.08 mm, a 238.33 pt box.
        QTest::newRow("classic 60 mm") << 642 * 60.0 / 520 << 642 * 60.0 / 520 << false << 2 << 3;
        QTest::newRow("80 x 110") << 80.0 << 110.0 << true << 2 << 2;
        QTest::newRow("90 x 130") << 90.0 << 130.0 << true << 1 << 2;
        QTest::newRow("60 x 60") << 60.0 << 60.0 << true << 2 << 4;
        QTest::newRow("160 x 160") << 160.0 << 160.0 << true << 1 << 1;
    }

    void grids()
    {
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        QFETCH(bool, designed);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const PQrCardSheet sheet(QList<PQrRenderedCard>{card(widthMm, heightMm, designed)}, 1, false);
        QCOMPARE(sheet.columns(), columns);
        QCOMPARE(sheet.rows(), rows);
        QCOMPARE(sheet.cardsPerPage(), columns * rows);
        if (!designed)
            QVERIFY(std::abs(PQrCardSheet::boxSizePt(card(widthMm, heightMm, false)).width() - 238.33) < 0.01);
    }

    void thirteenCardsOnFourPages()
    {
        QList<PQrRenderedCard> cards;
        for (int i = 0; i < 13; ++i)
            cards.append(card(80, 110, true));
        const PQrCardSheet sheet(cards, 1, false);
        QCOMPARE(sheet.pageCount(), 4);
        QCOMPARE(sheet.boxesOnPage(3).size(), 1);
        const QList<QRectF> first = sheet.boxesOnPage(0);
        QCOMPARE(first.size(), 4);
        const double margin = 14 * 72 / 25.4;
        const double gap = 8 * 72 / 25.4;
        const double w = 80 * 72 / 25.4;
        const double h = 110 * 72 / 25.4;
        // Row-major from the margin's corner with 8 mm between boxes and rows.
        QCOMPARE(first.at(0), QRectF(margin, margin, w, h));
        QCOMPARE(first.at(1), QRectF(margin + w + gap, margin, w, h));
        QCOMPARE(first.at(2), QRectF(margin, margin + h + gap, w, h));
        QCOMPARE(first.at(3), QRectF(margin + w + gap, margin + h + gap, w, h));
        QCOMPARE(sheet.pageLayout().fullRectPoints().size(), QSize(595, 842));
    }

    void copiesFollowEachOther()
    {
        const PQrCardSheet sheet(QList<PQrRenderedCard>{card(60, 60, true), card(60, 60, true)}, 3, false);
        QCOMPARE(sheet.order(), (QList<int>{0, 0, 0, 1, 1, 1}));
        QCOMPARE(sheet.placeCount(), 6);
        QCOMPARE(sheet.pageCount(), 1);
        const PQrCardSheet capped(QList<PQrRenderedCard>{card(60, 60, true)}, 0, false);
        QCOMPARE(capped.order(), QList<int>{0});
    }

    // A classic card sits 5 mm inside its box; on request the box gets a thin grey border. A
    // designed card fills its box and never gets that border.
    void classicInsetAndBorder()
    {
        const double side = 642 * 60.0 / 520;
        const PQrCardSheet classic(QList<PQrRenderedCard>{card(side, side, false)}, 1, true);
        const PQrCardSheet designed(QList<PQrRenderedCard>{card(60, 60, true)}, 1, true);
        const auto render = [](const PQrCardSheet &sheet) {
            auto pdf = Poppler::Document::loadFromData(PPagedDocuments::toPdf(sheet, QStringLiteral("t")));
            return pdf->page(0)->renderToImage(144, 144);
        };
        const double scale = 2; // 144 dpi: 2 px per pt
        const QRectF box = classic.boxesOnPage(0).first();
        const QImage image = render(classic);
        const int midY = int(box.center().y() * scale);
        // The border at the box's edge, white between border and card, the card 5 mm in.
        QVERIFY(qGray(image.pixel(int((box.left() + 0.35) * scale), midY)) < 200);
        QVERIFY(qGray(image.pixel(int((box.left() + 0.35) * scale), midY)) > 100);
        QCOMPARE(qGray(image.pixel(int((box.left() + 7) * scale), midY)), 255);
        QCOMPARE(qGray(image.pixel(int((box.left() + 16) * scale), midY)), 0);

        const QRectF designedBox = designed.boxesOnPage(0).first();
        const QImage designedImage = render(designed);
        QCOMPARE(qGray(designedImage.pixel(int((designedBox.left() + 1) * scale), int(designedBox.center().y() * scale))), 0);
    }

    // Every card is drawn once however many copies it has and whatever page its copies fall on;
    // the PDF holds one image per card, never JPEG.
    void lazyCardsAreDrawnOncePerCard_data()
    {
        QTest::addColumn<bool>("pooled");
        QTest::newRow("on a pool") << true;
        QTest::newRow("on the painting thread") << false;
    }

    void lazyCardsAreDrawnOncePerCard()
    {
        QFETCH(bool, pooled);
        auto log = std::make_shared<RenderLog>();
        PQrRenderedCard size;
        size.widthMm = 60;
        size.heightMm = 60;
        size.designed = true;
        const auto renderer = [log](int index) {
            log->renders.fetchAndAddOrdered(1);
            {
                QMutexLocker locker(&log->mutex);
                log->order.append(index);
            }
            QImage image(240, 240, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(index * 36 % 360, 255, 200));
            return image;
        };
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        // 10 cards × 5 copies: 50 places, 8 per page; card copies cross page boundaries.
        const PQrCardSheet sheet(10, 5, size, false, renderer, pooled ? &pool : nullptr);
        QCOMPARE(sheet.pageCount(), 7);
        QCOMPARE(log->renders.loadRelaxed(), 0); // nothing is drawn before the pages are painted

        const QByteArray pdf = PPagedDocuments::toPdf(sheet, QStringLiteral("Sheet"));
        pool.waitForDone();
        QCOMPARE(log->renders.loadRelaxed(), 10);
        QList<int> rendered = log->order;
        std::sort(rendered.begin(), rendered.end());
        QCOMPARE(rendered, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(pdf.count("/Subtype /Image"), 10);
        QVERIFY(!pdf.contains("/DCTDecode"));

        auto document = Poppler::Document::loadFromData(pdf);
        QVERIFY(document);
        QCOMPARE(document->numPages(), 7);
        // Place 8 (page 2, first box) shows card 1's colour (places 5..9 are card 1).
        const QImage page = document->page(1)->renderToImage(72, 72);
        const QPointF centre = sheet.boxesOnPage(1).first().center();
        const QColor expected = QColor::fromHsv(36, 255, 200);
        const QColor actual = page.pixelColor(centre.toPoint());
        QVERIFY(std::abs(actual.red() - expected.red()) < 4 && std::abs(actual.green() - expected.green()) < 4
                && std::abs(actual.blue() - expected.blue()) < 4);
    }

    // With a pool the sheets split into runs of pages that are written side by side, cut only where
    // a page opens with a card's first copy; without a pool they do not split.
    void partsBeginWithACardsFirstCopy()
    {
        PQrRenderedCard size;
        size.widthMm = 60;
        size.heightMm = 60;
        size.designed = true; // 8 per page
        const auto renderer = [](int) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::black);
            return image;
        };
        const auto lengths = [](const PQrCardSheet &sheet) {
            QList<int> result;
            for (const auto &part : sheet.parts())
                result.append(part->pageCount());
            return result;
        };
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        // 10 cards × 5 copies on 7 pages: only page 5 opens with a first copy (place 40, card 8).
        const PQrCardSheet copies(10, 5, size, false, renderer, &pool);
        QCOMPARE(lengths(copies), (QList<int>{5, 2}));
        QCOMPARE(copies.partsPool(), &pool);
        // 100 cards on 13 pages: twice as many parts as threads, but none shorter than two pages.
        const PQrCardSheet distinct(100, 1, size, false, renderer, &pool);
        QCOMPARE(lengths(distinct), (QList<int>{2, 2, 3, 2, 2, 2}));
        // One card on every page: no page opens with a first copy but the first.
        QVERIFY(PQrCardSheet(1, 20, size, false, renderer, &pool).parts().isEmpty());
        QVERIFY(PQrCardSheet(100, 1, size, false, renderer, nullptr).parts().isEmpty());
    }

    void renderFailureEndsThePainting()
    {
        PQrRenderedCard size;
        size.widthMm = 60;
        size.heightMm = 60;
        size.designed = true;
        QThreadPool pool;
        const PQrCardSheet sheet(3, 1, size, false,
                                 [](int index) -> QImage {
                                     if (index == 2)
                                         throw std::runtime_error("card 3 failed");
                                     QImage image(10, 10, QImage::Format_RGB32);
                                     image.fill(Qt::black);
                                     return image;
                                 },
                                 &pool);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PPagedDocuments::toPdf(sheet, QStringLiteral("x")));
        pool.waitForDone();
    }
};

P_TEST_MAIN(TestQrCardSheet)
#include "test_qr_card_sheet.moc"
