#include "platform/plugins/paged_document.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QPainter>
#include <QTest>

#include <poppler/qt6/poppler-qt6.h>

namespace {

// Page n shows n + 1 black squares of 100 pt in a row from (50, 50), each drawn from one image,
// and a red frame round the page's edge.
class SquaresDocument : public PPagedDocument
{
public:
    explicit SquaresDocument(int pages)
        : m_pages(pages)
        , m_square(200, 200, QImage::Format_RGB32)
    {
        m_square.fill(Qt::black);
    }

    int pageCount() const override { return m_pages; }
    QPageLayout pageLayout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
    void paintPage(QPainter &painter, int page) const override
    {
        ++painted;
        for (int i = 0; i <= page; ++i)
            painter.drawImage(QRectF(50 + i * 120, 50, 100, 100), m_square);
        painter.setPen(QPen(Qt::red, 4));
        painter.drawRect(QRectF(2, 2, 595.28 - 4, 841.89 - 4));
    }

    mutable int painted = 0;

private:
    int m_pages;
    QImage m_square;
};

QRgb pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0x00FFFFFF;
}

} // namespace

class TestPagedDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pdfHasOnePagePerDocumentPageInPoints();
    void repeatedImagesAreEmbeddedOnceAndLossless();
    void pageRange();
};

void TestPagedDocument::pdfHasOnePagePerDocumentPageInPoints()
{
    SquaresDocument document(3);
    const QByteArray pdf = PPagedDocuments::toPdf(document, QStringLiteral("Table 4"));
    QCOMPARE(document.painted, 3);

    auto parsed = Poppler::Document::loadFromData(pdf);
    QVERIFY(parsed);
    QCOMPARE(parsed->numPages(), 3);
    QCOMPARE(parsed->title(), QStringLiteral("Table 4"));
    for (int page = 0; page < 3; ++page) {
        auto p = parsed->page(page);
        QVERIFY(std::abs(p->pageSizeF().width() - 595.28) < 0.5);
        QVERIFY(std::abs(p->pageSizeF().height() - 841.89) < 0.5);
        // At 72 dpi one pixel is one point: the squares sit where they were painted.
        const QImage image = p->renderToImage(72, 72);
        for (int i = 0; i < 4; ++i) {
            const QRgb expected = i <= page ? 0x000000 : 0xFFFFFF;
            QCOMPARE(pixel(image, 100 + i * 120, 100), expected);
        }
        QCOMPARE(pixel(image, 100, 30), 0xFFFFFFu);
        // The frame touches the page's edge: the painter's origin is the page corner.
        QCOMPARE(pixel(image, 1, 400), 0xFF0000u);
    }
}

void TestPagedDocument::repeatedImagesAreEmbeddedOnceAndLossless()
{
    SquaresDocument document(3); // one image drawn six times
    const QByteArray pdf = PPagedDocuments::toPdf(document, QStringLiteral("Squares"));
    QCOMPARE(pdf.count("/Subtype /Image"), 1);
    QVERIFY(!pdf.contains("/DCTDecode"));
}

void TestPagedDocument::pageRange()
{
    SquaresDocument document(5);
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(document.pageLayout());
        PPagedDocuments::paint(document, writer, 2, 3);
    }
    QCOMPARE(document.painted, 2);
    auto parsed = Poppler::Document::loadFromData(pdf);
    QVERIFY(parsed);
    QCOMPARE(parsed->numPages(), 2);
    // The first printed page is the document's third: three squares.
    const QImage image = parsed->page(0)->renderToImage(72, 72);
    QCOMPARE(pixel(image, 100 + 2 * 120, 100), 0x000000u);
    QCOMPARE(pixel(image, 100 + 3 * 120, 100), 0xFFFFFFu);
}

P_TEST_MAIN(TestPagedDocument)
#include "test_paged_document.moc"
