/*
 * Checks the export of paged documents to PDF: a whole document through PPagedDocuments::toPdf, a
 * page range through PPagedDocuments::paint, and the joining of separately written PDFs through
 * PPdfJoin. SquaresDocument paints a page-dependent row of squares and counts its paint calls in
 * an atomic, so a test can see how many pages were painted and, after Poppler renders the result,
 * which page ended where. PartedSquares splits the same document into Range parts and hands the
 * exporter a thread pool, so parts are written side by side and then joined.
 * crossReferencesAreExact reads the cross-reference table itself, because Poppler would silently
 * repair a broken one.
 */
#include "platform/errors/exceptions.h"
#include "platform/plugins/paged_document.h"
#include "platform/plugins/pdf_join.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QPainter>
#include <QAtomicInt>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <poppler/qt6/poppler-qt6.h>

namespace {

// Page n shows n + 1 black squares of 100 pt in a row from (50, 50), each drawn from one image,
// and a red frame round the page's edge.
class SquaresDocument : public PPagedDocument
{
public:
    // The square image is 200 × 200 pixels drawn into 100 × 100 pt rectangles; every draw reuses
    // this one QImage, which the embedding test counts on.
    explicit SquaresDocument(int pages)
        : m_pages(pages)
        , m_square(200, 200, QImage::Format_RGB32)
    {
        m_square.fill(Qt::black);
    }

    int pageCount() const override { return m_pages; }
    QPageLayout pageLayout() const override
    {
        // A4 portrait with zero margins in points: the size checks compare against 595.28 ×
        // 841.89, and with no margin the painter's origin stays at the sheet's corner.
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
    void paintPage(QPainter &painter, int page) const override
    {
        // Throwing before the counter is bumped means a failing page never counts as painted, so
        // the failure test can expect exactly four of five.
        if (page == failingPage)
            throw std::runtime_error("page failed");
        painted.fetchAndAddOrdered(1);
        // Page n draws n + 1 squares at x = 50, 170, 290, … with 20 pt gaps; the tests sample
        // their centres at 100 + i × 120, y = 100. Page 2, for example, has squares centred at
        // 100, 220 and 340, and 460 stays white.
        for (int i = 0; i <= page; ++i)
            painter.drawImage(QRectF(50 + i * 120, 50, 100, 100), m_square);
        painter.setPen(QPen(Qt::red, 4));
        // The 4 pt pen is centred on a rectangle inset 2 pt, so its stroke reaches from the page
        // edge to 4 pt in, and pixel x = 1 at 72 dpi lands on red.
        painter.drawRect(QRectF(2, 2, 595.28 - 4, 841.89 - 4));
    }

    // Mutable and atomic because paintPage is const and parts may call it from several pool
    // threads at once.
    mutable QAtomicInt painted = 0;
    // -1 matches no page, so by default nothing throws.
    int failingPage = -1;

private:
    int m_pages;
    QImage m_square;
};

// The squares in parts of the given lengths, painted on a pool.
class PartedSquares : public SquaresDocument
{
public:
    PartedSquares(int pages, QList<int> lengths, QThreadPool *pool)
        : SquaresDocument(pages)
        , m_lengths(std::move(lengths))
        , m_pool(pool)
    {
    }

    QList<std::shared_ptr<const PPagedDocument>> parts() const override
    {
        QList<std::shared_ptr<const PPagedDocument>> parts;
        // first walks forward by each length: lengths {2, 1, 3} give ranges starting at pages 0, 2
        // and 3.
        int first = 0;
        for (const int length : m_lengths) {
            // Each Range holds a reference to *this, so the parts are usable only while this
            // document lives.
            parts.append(std::make_shared<const Range>(*this, first, length));
            first += length;
        }
        return parts;
    }
    // The caller owns the pool; the tests keep it on the stack around the export.
    QThreadPool *partsPool() const override { return m_pool; }

private:
    class Range : public PPagedDocument
    {
    public:
        Range(const SquaresDocument &whole, int first, int count)
            : m_whole(whole)
            , m_first(first)
            , m_count(count)
        {
        }
        int pageCount() const override { return m_count; }
        QPageLayout pageLayout() const override { return m_whole.pageLayout(); }
        // Part-local page numbers are shifted by m_first, so failingPage and the square count keep
        // the whole document's numbering.
        void paintPage(QPainter &painter, int page) const override { m_whole.paintPage(painter, m_first + page); }

    private:
        // A reference rather than a copy, so every part's paint calls reach the outer document's
        // painted counter.
        const SquaresDocument &m_whole;
        int m_first;
        int m_count;
    };

    QList<int> m_lengths;
    QThreadPool *m_pool;
};

// Whether every object the cross-reference table lists starts where it says (readers that repair a
// broken table would hide it).
bool crossReferencesAreExact(const QByteArray &pdf)
{
    // The 24 bytes after the 9-letter keyword hold the table's offset; trimming drops the leading
    // line break and the first line is the number, leaving the end-of-file marker behind.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype xref = pdf.mid(startxref + 9, 24).trimmed().split('\n').first().toLongLong();
    // Only a classic table whose section starts at object 0 is accepted; a cross-reference stream
    // returns false here.
    if (!pdf.mid(xref).startsWith("xref\n0 "))
        return false;
    const qsizetype lineEnd = pdf.indexOf('\n', xref + 5);
    // The count follows "xref\n0 " at offset xref + 7 and runs to the line's end: "xref\n0 12\n"
    // gives 12.
    const int count = pdf.mid(xref + 7, lineEnd - xref - 7).trimmed().toInt();
    int used = 0;
    for (int number = 0; number < count; ++number) {
        // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, the type letter at index 17 and a two-byte line end; any other length or line end
        // makes the table inexact.
        const QByteArray entry = pdf.mid(lineEnd + 1 + 20 * number, 20);
        if (entry.size() != 20 || !entry.endsWith(" \n"))
            return false;
        // Free entries point at no object, so only in-use ones are checked.
        if (entry.at(17) != 'n')
            continue;
        ++used;
        // Entry k must point at the text "k 0 obj", so generation 0 is required of every in-use
        // object.
        if (!pdf.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(number) + " 0 obj"))
            return false;
    }
    // At least one object must be in use, and the trailer keyword must follow the last entry with
    // no bytes between; a table split into further sections fails here.
    return used > 0 && pdf.indexOf("trailer", lineEnd + 1 + 20 * count) == lineEnd + 1 + 20 * count;
}

QRgb pixel(const QImage &image, int x, int y)
{
    // Alpha is masked off so expectations can be written as plain 0xRRGGBB values.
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
    void partsAreWrittenSideBySideAndJoinedInOrder();
    void aFailingPartFailsThePdfOnceAllPartsEnded();
    void partsAreWrittenWhenTheCallerHoldsThePoolsOnlyThread();
    void partsReadAheadJoinLikeTheirBytes();
    void unreadablePartsAreRefused();
};

void TestPagedDocument::pdfHasOnePagePerDocumentPageInPoints()
{
    SquaresDocument document(3);
    const QByteArray pdf = PPagedDocuments::toPdf(document, QStringLiteral("Table 4"));
    // Three pages, three paint calls: each page is painted exactly once.
    QCOMPARE(document.painted.loadRelaxed(), 3);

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
        // At y = 30 the page is still white, because the squares start at y = 50.
        QCOMPARE(pixel(image, 100, 30), 0xFFFFFFu);
        // The frame touches the page's edge: the painter's origin is the page corner.
        QCOMPARE(pixel(image, 1, 400), 0xFF0000u);
    }
}

void TestPagedDocument::repeatedImagesAreEmbeddedOnceAndLossless()
{
    SquaresDocument document(3); // one image drawn six times
    const QByteArray pdf = PPagedDocuments::toPdf(document, QStringLiteral("Squares"));
    // Six draws of one QImage give a single image object, and no DCT filter means it was not
    // stored as JPEG.
    QCOMPARE(pdf.count("/Subtype /Image"), 1);
    QVERIFY(!pdf.contains("/DCTDecode"));
}

void TestPagedDocument::pageRange()
{
    SquaresDocument document(5);
    QByteArray pdf;
    {
        // The buffer and writer end at the closing brace, before pdf is parsed.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(document.pageLayout());
        // Pages 2 and 3, zero-based with both ends included: two pages, starting with the
        // document's third.
        PPagedDocuments::paint(document, writer, 2, 3);
    }
    QCOMPARE(document.painted.loadRelaxed(), 2);
    auto parsed = Poppler::Document::loadFromData(pdf);
    QVERIFY(parsed);
    QCOMPARE(parsed->numPages(), 2);
    // The first printed page is the document's third: three squares.
    const QImage image = parsed->page(0)->renderToImage(72, 72);
    QCOMPARE(pixel(image, 100 + 2 * 120, 100), 0x000000u);
    QCOMPARE(pixel(image, 100 + 3 * 120, 100), 0xFFFFFFu);
}

void TestPagedDocument::partsAreWrittenSideBySideAndJoinedInOrder()
{
    QThreadPool pool;
    // Three threads for three parts, so all of them can run at once.
    pool.setMaxThreadCount(3);
    // Lengths 2, 1 and 3 cover pages 0–1, 2 and 3–5; the uneven split shows pages joined in part
    // order, whatever order the parts finish in.
    const PartedSquares document(6, {2, 1, 3}, &pool);
    // The non-ASCII title must survive writing the parts and joining them.
    const QByteArray pdf = PPagedDocuments::toPdf(document, QStringLiteral("Table 4 ü"));
    QCOMPARE(document.painted.loadRelaxed(), 6);
    // Each part is a PDF of its own: the square's image once per part.
    QCOMPARE(pdf.count("/Subtype /Image"), 3);
    // The joined file's table must point at every object exactly, not just be readable.
    QVERIFY(crossReferencesAreExact(pdf));

    auto parsed = Poppler::Document::loadFromData(pdf);
    QVERIFY(parsed);
    QVERIFY(!parsed->isLocked());
    QCOMPARE(parsed->numPages(), 6);
    QCOMPARE(parsed->title(), QStringLiteral("Table 4 ü"));
    for (int page = 0; page < 6; ++page) {
        auto p = parsed->page(page);
        QVERIFY(p);
        QVERIFY(std::abs(p->pageSizeF().width() - 595.28) < 0.5);
        QVERIFY(std::abs(p->pageSizeF().height() - 841.89) < 0.5);
        const QImage image = p->renderToImage(72, 72);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pixel(image, 100 + i * 120, 100), i <= page ? 0x000000u : 0xFFFFFFu);
        QCOMPARE(pixel(image, 1, 400), 0xFF0000u);
    }
    // One part alone is that part's PDF.
    const PartedSquares whole(2, {2}, &pool);
    auto single = Poppler::Document::loadFromData(PPagedDocuments::toPdf(whole, QStringLiteral("One")));
    QVERIFY(single);
    QCOMPARE(single->numPages(), 2);
}

void TestPagedDocument::aFailingPartFailsThePdfOnceAllPartsEnded()
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    // Two threads for three parts, so one part waits in the queue.
    PartedSquares document(5, {2, 2, 1}, &pool);
    document.failingPage = 1; // the first part's second page
    // The part's std::runtime_error reaches the caller of toPdf.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PPagedDocuments::toPdf(document, QStringLiteral("x")));
    // Every other page was painted before the failure reached the caller: no part still runs.
    QCOMPARE(document.painted.loadRelaxed(), 4);
}

void TestPagedDocument::partsAreWrittenWhenTheCallerHoldsThePoolsOnlyThread()
{
    // The export writes its PDF on a worker of the very pool its parts go to: the calling thread
    // writes the parts itself rather than wait for a pool thread that never comes free.
    QThreadPool pool;
    // One thread, which the export below occupies, so a part queued on the pool would never start.
    pool.setMaxThreadCount(1);
    const PartedSquares document(5, {1, 2, 2}, &pool);
    QFuture<QByteArray> writing = QtConcurrent::run(&pool, [&document] {
        return PPagedDocuments::toPdf(document, QStringLiteral("x"));
    });
    // A 20 s limit turns a deadlock into a failed check instead of a hung test.
    QVERIFY(QTest::qWaitFor([&writing] { return writing.isFinished(); }, 20000));
    QCOMPARE(document.painted.loadRelaxed(), 5);
    auto parsed = Poppler::Document::loadFromData(writing.result());
    QVERIFY(parsed);
    QCOMPARE(parsed->numPages(), 5);
    const QImage last = parsed->page(4)->renderToImage(72, 72);
    // Page 4 is the last part's last page and has five squares, the fifth centred at x = 580.
    QCOMPARE(pixel(last, 100 + 4 * 120, 100), 0x000000u);
}

void TestPagedDocument::partsReadAheadJoinLikeTheirBytes()
{
    const SquaresDocument one(1);
    const SquaresDocument three(3);
    const QByteArray first = PPagedDocuments::toPdf(one, QStringLiteral("First"));
    const QByteArray second = PPagedDocuments::toPdf(three, QStringLiteral("Second"));
    // read parses each part up front; joining the read parts must give byte for byte the file that
    // joining the raw bytes gives.
    const QByteArray joined = PPdfJoin::join(QList<PPdfJoin::Part>{PPdfJoin::read(first), PPdfJoin::read(second)});
    QCOMPARE(joined, PPdfJoin::join(QList<QByteArray>{first, second}));
    QVERIFY(crossReferencesAreExact(joined));
    // Both parts embed their square; the joined file has both, each page pointing at its own part's.
    QCOMPARE(joined.count("/Subtype /Image"), 2);
    auto parsed = Poppler::Document::loadFromData(joined);
    QVERIFY(parsed);
    QCOMPARE(parsed->numPages(), 4);
    // The joined file takes the first part's title.
    QCOMPARE(parsed->title(), QStringLiteral("First"));
    for (int page = 0; page < 4; ++page) {
        // Page 0 comes from the one-page part with one square; pages 1–3 are the other part's
        // pages 0–2 with 1, 2 and 3 squares, so the count equals the page index. Page 2 has its
        // last square at x = 220 and white at 340.
        const int squares = page == 0 ? 1 : page;
        const QImage image = parsed->page(page)->renderToImage(72, 72);
        QCOMPARE(pixel(image, 100 + (squares - 1) * 120, 100), 0x000000u);
        QCOMPARE(pixel(image, 100 + squares * 120, 100), 0xFFFFFFu);
        QCOMPARE(pixel(image, 1, 400), 0xFF0000u);
    }
}

void TestPagedDocument::unreadablePartsAreRefused()
{
    SquaresDocument document(1);
    const QByteArray good = PPagedDocuments::toPdf(document, QStringLiteral("x"));
    QByteArray cut = good;
    cut.chop(40); // no cross-reference table
    // Each bad part follows a good one, so the refusal must come from checking every part, not
    // only the first.
    for (const QByteArray &bad : {QByteArray("not a PDF"), cut, QByteArray()}) {
        const QList<QByteArray> parts{good, bad};
        QVERIFY_THROWS_EXCEPTION(PStateError, PPdfJoin::join(parts));
    }
    // The same part twice joins into two pages: duplicate parts are accepted.
    auto joined = Poppler::Document::loadFromData(PPdfJoin::join({good, good}));
    QVERIFY(joined);
    QCOMPARE(joined->numPages(), 2);
}

P_TEST_MAIN(TestPagedDocument)
#include "test_paged_document.moc"
