#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/features/qr_codes/export/qr_code_export_service.h"
#include "app/ui/design/design.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"
#include "support/test_main.h"
#include "tests/app/features/qr_codes/export/qr_export_test_support.h"
#include "tests/platform/qr/qr_decode.h"
#include "tests/support/fake_file_dialog_plugin.h"
#include "tests/support/fake_printing_plugin.h"
#include "tests/support/test_wait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <poppler/qt6/poppler-qt6.h>

using namespace PQrExportTest;

namespace {

QString failureText(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("other");
    }
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The parts of a service that count the logo fetches and the codes it draws.
struct Counting
{
    std::shared_ptr<int> fetches = std::make_shared<int>(0);
    std::shared_ptr<QAtomicInt> codes = std::make_shared<QAtomicInt>(0);
    std::shared_ptr<std::exception_ptr> fetchFailure = std::make_shared<std::exception_ptr>();

    PQrCodeExportService service(bool parallel = true) const
    {
        PQrCodeExportService::Parts parts;
        auto fetchCount = fetches;
        auto failure = fetchFailure;
        parts.logoLoader = PQrLogoLoader([fetchCount, failure](QUrl) -> QCoro::Task<QByteArray> {
            ++*fetchCount;
            if (*failure)
                std::rethrow_exception(*failure);
            co_return pngOf(logoImage());
        });
        auto codeCount = codes;
        parts.qrImageRenderer = [codeCount](const PQrMatrix &matrix, const PQrDecoration &decoration, int size) {
            codeCount->fetchAndAddOrdered(1);
            return PStyledQr::render(matrix, decoration, size);
        };
        parts.parallel = parallel;
        return PQrCodeExportService(std::move(parts));
    }
};

// A service whose codes go onto the sheets as shapes (no code renderer), or as the images the
// default renderer draws, each card with the test logo.
PQrCodeExportService drawingService(bool codesAsImages)
{
    PQrCodeExportService::Parts parts;
    parts.logoLoader = PQrLogoLoader([](QUrl) -> QCoro::Task<QByteArray> { co_return pngOf(logoImage()); });
    if (codesAsImages) {
        parts.qrImageRenderer = [](const PQrMatrix &matrix, const PQrDecoration &decoration, int size) {
            return PStyledQr::render(matrix, decoration, size);
        };
    }
    return PQrCodeExportService(std::move(parts));
}

// How far apart the two images' mean colours are in the cells of a cells × cells grid laid over
// `area`: the mean over the cells of the largest channel difference, and its largest.
struct CellDifference
{
    double mean = 0;
    int largest = 0;
};

CellDifference cellDifference(const QImage &a, const QImage &b, const QRect &area, int cells)
{
    const auto averaged = [&](const QImage &image) {
        return image.copy(area)
            .convertToFormat(QImage::Format_RGB32)
            .scaled(cells, cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage first = averaged(a);
    const QImage second = averaged(b);
    CellDifference difference;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            const int cell = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            difference.largest = std::max(difference.largest, cell);
            difference.mean += cell;
        }
    }
    difference.mean /= double(cells) * cells;
    return difference;
}

PQrCodeDesign designWithLogo()
{
    const PQrCodeDesign base = templateDesign(QStringLiteral("classic-safe"));
    return base.copyWith({.qrStyle = base.qrStyle().copyWith({.logoScale = 0.2}),
                          .logoUrl = QStringLiteral("https://cdn.example/logo.png")});
}

// The code in each box of a page rendered at `dpi`, in box order.
QList<QString> decodeBoxes(const QImage &page, const QList<QRectF> &boxes, double dpi)
{
    QList<QString> read;
    const double scale = dpi / 72.0;
    for (const QRectF &box : boxes) {
        const QRect area(QPointF(box.left() * scale, box.top() * scale).toPoint(),
                         QPointF(box.right() * scale, box.bottom() * scale).toPoint());
        read.append(PQrDecode::decode(page.copy(area)).text);
    }
    return read;
}

} // namespace

class TestQrCodeExportService : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<PFakeFileDialogPlugin> m_dialogs;
    std::shared_ptr<PFakePrintingPlugin> m_printer;
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void init()
    {
        m_dialogs = std::make_shared<PFakeFileDialogPlugin>();
        m_printer = std::make_shared<PFakePrintingPlugin>();
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PFileDialogPlugin::pluginName), m_dialogs);
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PPrintingPlugin::pluginName), m_printer);
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        PPluginRegistry::instance().clear();
        m_dir.reset();
    }

    // ---- PDF sheets ----

    void pdfOfThirteenDesignedCards_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("parallel") << true;
        QTest::newRow("one after another") << false;
    }

    void pdfOfThirteenDesignedCards()
    {
        QFETCH(bool, parallel);
        const QList<TableModel> tableList = tables(13);
        PQrCodeDesign design = templateDesign(QStringLiteral("classic-safe"));
        design = design.copyWith({.qrStyle = design.qrStyle().copyWith(
                                      {.shape = PQrShapeKind::dots, .foreground = PQrBrush::linearGradient({0xFF155EEFu, 0xFF111827u})}),
                                  .textBlocks = QList<PQrTextBlock>{PQrTextBlock(
                                      QStringLiteral("headline"), QStringLiteral("{restaurantName}"), PQrTextPosition::top,
                                      true, 13, QFont::Bold, 0xFF111827u)} + design.textBlocks()});
        const Counting counting;
        const auto settled = PTestWait::settle(counting.service(parallel).buildPdf(itemsOf(tableList), optionsWith(design)), 60000);
        QVERIFY2(!settled.error, qPrintable(failureText(settled.error)));
        const QByteArray pdf = *settled.value;
        QVERIFY(!pdf.contains("/DCTDecode"));
        QCOMPARE(pdf.count("/Subtype /Image"), 13);
        QCOMPARE(counting.codes->loadRelaxed(), 13);

        auto document = Poppler::Document::loadFromData(pdf);
        QVERIFY(document);
        QCOMPARE(document->numPages(), 4);
        QList<QString> read;
        for (int page = 0; page < document->numPages(); ++page) {
            auto p = document->page(page);
            QVERIFY(std::abs(p->pageSizeF().width() - 595.28) < 0.5);
            QVERIFY(std::abs(p->pageSizeF().height() - 841.89) < 0.5);
            for (const PDecodedQr &code : PQrDecode::decodeAll(p->renderToImage(150, 150), 100)) {
                QCOMPARE(code.ecLevel, QStringLiteral("H"));
                read.append(code.text);
            }
        }
        QList<QString> expected;
        for (const TableModel &table : tableList)
            expected.append(table.qrUrl(guestBase()));
        QCOMPARE(read, expected); // every card, in row-major order
    }

    void copiesOfEachCardInARow()
    {
        const QList<TableModel> tableList = tables(2);
        PQrCodeExportOptions options = optionsWith(templateDesign(QStringLiteral("minimal-sticker")));
        options.copies = 3;
        const Counting counting;
        const auto sheet = PTestWait::settle(counting.service().buildSheet(itemsOf(tableList), options));
        QVERIFY(!sheet.error);
        QCOMPARE((*sheet.value)->order(), (QList<int>{0, 0, 0, 1, 1, 1}));
        const auto pdf = PTestWait::settle(PQrCodeExportService::writePdf(*sheet.value, QStringLiteral("Stickers")));
        QCOMPARE(pdf.value->count("/Subtype /Image"), 2);
        QCOMPARE(counting.codes->loadRelaxed(), 2);
        auto document = Poppler::Document::loadFromData(*pdf.value);
        QCOMPARE(document->title(), QStringLiteral("Stickers"));
        const QList<QString> read = decodeBoxes(document->page(0)->renderToImage(150, 150), (*sheet.value)->boxesOnPage(0), 150);
        const QString first = tableList.at(0).qrUrl(guestBase());
        const QString second = tableList.at(1).qrUrl(guestBase());
        QCOMPARE(read, (QList<QString>{first, first, first, second, second, second}));
    }

    void classicSheetWithBorder()
    {
        PQrCodeExportOptions options;
        options.showBorder = true;
        options.showText = true;
        options.text = QStringLiteral("Scan me");
        const auto settled = PTestWait::settle(Counting().service().buildSheet(itemsOf(tables(7)), options));
        QVERIFY(!settled.error);
        const std::shared_ptr<PQrCardSheet> sheet = *settled.value;
        // The same grid as the designer's page count computes from the options.
        const PQrCodeExportPageLayout layout = PQrCodeExportGeometry::pdfPageLayout(options);
        QCOMPARE(sheet->columns(), layout.columns);
        QCOMPARE(sheet->rows(), layout.rows);
        QCOMPARE(sheet->pageCount(), (7 + layout.columns * layout.rows - 1) / (layout.columns * layout.rows));
        QVERIFY(std::abs(PQrCardSheet::boxSizePt({QImage(), 0, 0, false}).width() - 10 * 72 / 25.4) < 1e-9);
        auto document = Poppler::Document::loadFromData(*PTestWait::settle(PQrCodeExportService::writePdf(sheet, QStringLiteral("x"))).value);
        const QImage page = document->page(0)->renderToImage(144, 144);
        const QRectF box = sheet->boxesOnPage(0).first();
        // The sheet's thin grey border at the box's edge; the card image inside carries none.
        const int y = int(box.center().y() * 2);
        const int border = qGray(page.pixel(int((box.left() + 0.35) * 2), y));
        QVERIFY(border > 100 && border < 200);
        QCOMPARE(qGray(page.pixel(int((box.left() + 5 * 72 / 25.4 + 1) * 2), y)), 255);
        const QList<PDecodedQr> codes = PQrDecode::decodeAll(page, 100);
        QCOMPARE(codes.size(), layout.columns * layout.rows);
        QCOMPARE(codes.first().ecLevel, QStringLiteral("M"));
        QCOMPARE(codes.first().text, tables(1).first().qrUrl(guestBase()));
    }

    void cardLimit_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("10 x 100") << 10 << 100 << true;
        QTest::newRow("11 x 100") << 11 << 100 << false;
        QTest::newRow("1001 x 1") << 1001 << 1 << false;
        QTest::newRow("1000 x 1") << 1000 << 1 << true;
    }

    // The limit is checked before any logo is fetched or card drawn.
    void cardLimit()
    {
        QFETCH(int, items);
        QFETCH(int, copies);
        QFETCH(bool, accepted);
        PQrCodeExportOptions options = optionsWith(designWithLogo());
        options.copies = copies;
        const Counting counting;
        const auto settled = PTestWait::settle(counting.service().buildSheet(itemsOf(tables(items)), options));
        if (accepted) {
            QVERIFY2(!settled.error, qPrintable(failureText(settled.error)));
            QCOMPARE((*settled.value)->placeCount(), 1000);
            QCOMPARE(*counting.fetches, 1);
        } else {
            QCOMPARE(failureText(settled.error), QStringLiteral("A PDF export may contain at most 1000 cards."));
            QVERIFY(PErrors::as<PArgumentError>(settled.error));
            QCOMPARE(*counting.fetches, 0);
        }
        QCOMPARE(counting.codes->loadRelaxed(), 0); // cards are drawn while the pages are painted
    }

    void thousandCardsOfTenTables()
    {
        PQrCodeExportOptions options = optionsWith(templateDesign(QStringLiteral("minimal-sticker")));
        options.copies = 100;
        const Counting counting;
        const auto settled = PTestWait::settle(counting.service().buildPdf(itemsOf(tables(10)), options), 60000);
        QVERIFY2(!settled.error, qPrintable(failureText(settled.error)));
        QCOMPARE(counting.codes->loadRelaxed(), 10);
        QCOMPARE(settled.value->count("/Subtype /Image"), 10);
        auto document = Poppler::Document::loadFromData(*settled.value);
        QCOMPARE(document->numPages(), 125);
    }

    void invalidLinksFailBeforeAnythingIsDrawn_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        QTest::newRow("credentials") << QStringLiteral("https://user:pw@a.example/feedback/x")
                                     << QStringLiteral("QR export URL must be an HTTP(S) URL without credentials.");
        QTest::newRow("1274 bytes") << QStringLiteral("https://a.example/") + QString(1256, QLatin1Char('a'))
                                    << QStringLiteral("QR export URL exceeds the QR code byte-capacity limit.");
        QTest::newRow("space") << QStringLiteral("https://a.example/feedback/ x")
                               << QStringLiteral("QR export URL must contain 1-2048 characters.");
    }

    void invalidLinksFailBeforeAnythingIsDrawn()
    {
        QFETCH(QString, link);
        QFETCH(QString, message);
        QList<PQrCodeExportItem> items = itemsOf(tables(8));
        items[4].qrUrl = link; // the fifth item
        const Counting counting;
        const PQrCodeExportService service = counting.service();
        const auto pdf = PTestWait::settle(service.buildPdf(items, optionsWith(designWithLogo())));
        QCOMPARE(failureText(pdf.error), message);
        const auto png = PTestWait::settle(service.buildPng(items.at(4), optionsWith(designWithLogo())));
        QCOMPARE(failureText(png.error), message);
        QCOMPARE(*counting.fetches, 0);
        QCOMPARE(counting.codes->loadRelaxed(), 0);
    }

    void logoIsFetchedOncePerExport()
    {
        const Counting counting;
        const PQrCodeExportService service = counting.service();
        const auto pdf = PTestWait::settle(service.buildPdf(itemsOf(tables(5)), optionsWith(designWithLogo())), 60000);
        QVERIFY2(!pdf.error, qPrintable(failureText(pdf.error)));
        QCOMPARE(*counting.fetches, 1);
        QCOMPARE(counting.codes->loadRelaxed(), 5);
        const auto png = PTestWait::settle(service.buildPng(itemOf(tables(1).first()), optionsWith(designWithLogo())));
        QVERIFY(!png.error);
        QCOMPARE(*counting.fetches, 2);
        // A design without logo scale fetches nothing.
        PQrCodeDesign noScale = designWithLogo();
        noScale = noScale.copyWith({.qrStyle = noScale.qrStyle().copyWith({.logoScale = 0.0})});
        PTestWait::settle(service.buildPng(itemOf(tables(1).first()), optionsWith(noScale)));
        QCOMPARE(*counting.fetches, 2);
    }

    void logoFailureFailsTheExport()
    {
        const Counting counting;
        *counting.fetchFailure = std::make_exception_ptr(PStateError(QStringLiteral("QR logo request failed with status 404.")));
        const PQrCodeExportService service = counting.service();
        const auto pdf = PTestWait::settle(service.buildPdf(itemsOf(tables(3)), optionsWith(designWithLogo())));
        QCOMPARE(failureText(pdf.error), QStringLiteral("QR logo request failed with status 404."));
        QVERIFY(PErrors::as<PQrLogoException>(pdf.error));
        const auto png = PTestWait::settle(service.buildPng(itemOf(tables(1).first()), optionsWith(designWithLogo())));
        QCOMPARE(failureText(png.error), QStringLiteral("QR logo request failed with status 404."));
        QVERIFY(PErrors::as<PQrLogoException>(png.error));
        QCOMPARE(counting.codes->loadRelaxed(), 0);
    }

    // ---- PNG files ----

    // Codes drawn as shapes on the sheets look like the images the renderer draws: on the pages
    // of both, rasterised, each module has the same colour but for the antialiasing of its edges,
    // and every code scans.
    void codesAsShapesLookLikeTheirImages_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<PQrShapeKind>("shape");
        QTest::addColumn<double>("density");
        QTest::addColumn<double>("logoScale");
        QTest::newRow("smooth, gradient, logo") << QStringLiteral("smooth-brand") << PQrShapeKind::smooth << 1.0 << 0.22;
        QTest::newRow("dots, joined patterns") << QStringLiteral("dots-bistro") << PQrShapeKind::dots << 0.8 << 0.0;
        QTest::newRow("squares, gradient") << QStringLiteral("smooth-brand") << PQrShapeKind::squares << 0.7 << 0.0;
        QTest::newRow("mixed, logo") << QStringLiteral("elegant-table-tent") << PQrShapeKind::custom << 0.9 << 0.2;
    }

    void codesAsShapesLookLikeTheirImages()
    {
        QFETCH(QString, templateId);
        QFETCH(PQrShapeKind, shape);
        QFETCH(double, density);
        QFETCH(double, logoScale);
        const PQrCodeDesign base = templateDesign(templateId);
        const PQrCodeExportOptions options = optionsWith(base.copyWith(
            {.qrStyle = base.qrStyle().copyWith({.shape = shape, .moduleDensity = density, .logoScale = logoScale}),
             .logoUrl = QStringLiteral("https://cdn.example/logo.png")}));
        const QList<TableModel> tableList = tables(2);
        const QList<PQrCodeExportItem> items = itemsOf(tableList);
        QList<QImage> pages;
        std::shared_ptr<PQrCardSheet> sheet;
        for (const bool asImages : {true, false}) {
            const auto built = PTestWait::settle(drawingService(asImages).buildSheet(items, options), 60000);
            QVERIFY2(!built.error, qPrintable(failureText(built.error)));
            sheet = *built.value;
            const auto pdf = PTestWait::settle(PQrCodeExportService::writePdf(sheet, QStringLiteral("x")), 60000);
            QVERIFY2(!pdf.error, qPrintable(failureText(pdf.error)));
            if (!asImages)
                QVERIFY(!pdf.value->contains("/Subtype /Image") || logoScale > 0); // the logo is the only image
            auto document = Poppler::Document::loadFromData(*pdf.value);
            QVERIFY(document);
            document->setRenderHint(Poppler::Document::Antialiasing, true);
            document->setRenderHint(Poppler::Document::TextAntialiasing, true);
            pages.append(document->page(0)->renderToImage(150, 150));
        }
        QCOMPARE(pages.at(0).size(), pages.at(1).size());

        // Module by module, the codes' squares (quiet zone included) have the same colours but for
        // the antialiasing of their edges.
        const PQrCardRenderer::Plan plan =
            PQrCardRenderer::plan(items.first(), options.normalizedForRendering(), PQrCodeExportService::sheetDpi);
        const double toPixels = 150.0 / 72.0;
        const QList<QRectF> boxes = sheet->boxesOnPage(0);
        for (int i = 0; i < boxes.size(); ++i) {
            const QRectF &area = boxes.at(i);
            const double scale = area.width() / plan.size.width();
            const QRectF code(area.left() + plan.code.left() * scale, area.top() + plan.code.top() * scale,
                              plan.code.width() * scale, plan.code.height() * scale);
            const QRect pixels(QPointF(code.left() * toPixels, code.top() * toPixels).toPoint(),
                               QPointF(code.right() * toPixels, code.bottom() * toPixels).toPoint());
            const int modules = PQrMatrix::encode(items.at(i).qrUrl.toUtf8(), PQrErrorCorrection::high).size() + 8;
            const CellDifference difference = cellDifference(pages.at(0), pages.at(1), pixels, modules);
            // Measured: a mean of 4-7 and at most 64 where a page's image edge falls a pixel apart.
            // A lost gradient, logo or module shape moves the mean of the dark modules far more.
            QVERIFY2(difference.mean <= 10, qPrintable(QString::number(difference.mean)));
            QVERIFY2(difference.largest <= 96, qPrintable(QString::number(difference.largest)));
        }
        QList<QString> read;
        for (const PDecodedQr &code : PQrDecode::decodeAll(pages.at(1), 100))
            read.append(code.text);
        QCOMPARE(read, (QList<QString>{tableList.at(0).qrUrl(guestBase()), tableList.at(1).qrUrl(guestBase())}));
    }

    // A card with copies keeps its code as one image for all of them; a single card draws it as
    // shapes. Both scan.
    void copiesShareOneImageOfTheirCode()
    {
        const QList<TableModel> tableList = tables(2);
        PQrCodeExportOptions options = optionsWith(templateDesign(QStringLiteral("smooth-brand")));
        QList<qsizetype> images;
        for (const int copies : {1, 3}) {
            options.copies = copies;
            const auto pdf = PTestWait::settle(drawingService(false).buildPdf(itemsOf(tableList), options), 60000);
            QVERIFY2(!pdf.error, qPrintable(failureText(pdf.error)));
            images.append(pdf.value->count("/Subtype /Image"));
            auto document = Poppler::Document::loadFromData(*pdf.value);
            QVERIFY(document);
            const PDecodedQr first = PQrDecode::decodeAll(document->page(0)->renderToImage(150, 150), 100).value(0);
            QCOMPARE(first.text, tableList.at(0).qrUrl(guestBase()));
        }
        QCOMPARE(images.at(1) - images.at(0), 2);
    }

    void pngOfEveryTemplateScans_data()
    {
        QTest::addColumn<QString>("templateId");
        for (const PQrCodeTemplate &preset : PQrCodeTemplate::all())
            QTest::newRow(qPrintable(preset.id())) << preset.id();
    }

    void pngOfEveryTemplateScans()
    {
        QFETCH(QString, templateId);
        const PQrCodeDesign design = templateDesign(templateId).copyWith({.logoUrl = QStringLiteral("https://cdn.example/l.png")});
        const TableModel table = tables(4).last();
        const auto settled = PTestWait::settle(Counting().service().buildPng(itemOf(table), optionsWith(design)));
        QVERIFY2(!settled.error, qPrintable(failureText(settled.error)));
        const QImage image = QImage::fromData(*settled.value, "PNG");
        QCOMPARE(image.size(), QSize(PQrCodeExportGeometry::mmToPx(design.frameWidthMm(), 300),
                                     PQrCodeExportGeometry::mmToPx(design.frameHeightMm(), 300)));
        const PDecodedQr decoded = PQrDecode::decode(image);
        QCOMPARE(decoded.text, table.qrUrl(guestBase()));
        QCOMPARE(decoded.ecLevel, QStringLiteral("H"));
    }

    void classicPngScansAtLevelM()
    {
        PQrCodeExportOptions options;
        options.showText = true;
        options.showBorder = true;
        options.text = QStringLiteral("Table 4");
        options.qrSizeMm = 35;
        const TableModel table = tables(4).last();
        const auto settled = PTestWait::settle(Counting().service().buildPng(itemOf(table), options));
        QVERIFY(!settled.error);
        const PDecodedQr decoded = PQrDecode::decode(QImage::fromData(*settled.value, "PNG"));
        QCOMPARE(decoded.text, table.qrUrl(guestBase()));
        QCOMPARE(decoded.ecLevel, QStringLiteral("M"));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("png");
        QTest::newRow("spaces around") << QStringLiteral("  Table 12  ") << QStringLiteral("table_12_qr.png");
        QTest::newRow("punctuation") << QStringLiteral("Tisch #3!") << QStringLiteral("tisch_3_qr.png");
        QTest::newRow("hyphen") << QStringLiteral("Bar-Tisch 2") << QStringLiteral("bar-tisch_2_qr.png");
        QTest::newRow("accent dropped") << QStringLiteral("Stůl 1") << QStringLiteral("stl_1_qr.png");
        QTest::newRow("greek dropped") << QStringLiteral("Τραπέζι 3") << QStringLiteral("3_qr.png");
        QTest::newRow("only underscores") << QStringLiteral("___") << QStringLiteral("qr_code_qr.png");
        QTest::newRow("empty") << QString() << QStringLiteral("qr_code_qr.png");
        QTest::newRow("runs") << QStringLiteral("A  _ b\t\tc") << QStringLiteral("a_b_c_qr.png");
    }

    void fileNames()
    {
        QFETCH(QString, label);
        QFETCH(QString, png);
        QCOMPARE(PQrCodeExportService::pngFileName(label), png);
        QCOMPARE(PQrCodeExportService::pdfFileName(label), png.chopped(4) + QStringLiteral(".pdf"));
    }

    void extensions()
    {
        QCOMPARE(PQrCodeExportService::ensureExtension(QString(), QStringLiteral("png")), QStringLiteral(".png"));
        QCOMPARE(PQrCodeExportService::ensureExtension(QStringLiteral("Table 1_qr"), QStringLiteral("png")),
                 QStringLiteral("Table 1_qr.png"));
        QCOMPARE(PQrCodeExportService::ensureExtension(QStringLiteral("card.PNG"), QStringLiteral("png")),
                 QStringLiteral("card.PNG"));
        QCOMPARE(PQrCodeExportService::ensureExtension(QStringLiteral("menu.Pdf"), QStringLiteral("pdf")),
                 QStringLiteral("menu.Pdf"));
    }

    // ---- saving ----

    void savePdfProposesTheNameAndWritesWithTheSuffix()
    {
        const PQrCodeExportService service;
        m_dialogs->savePath = m_dir->filePath(QStringLiteral("menu"));
        const auto saved = PTestWait::settle(service.savePdf(QByteArrayLiteral("%PDF-new"), QStringLiteral("parlivo_qr_codes")));
        QVERIFY(!saved.error);
        QCOMPARE(*saved.value, true);
        QCOMPARE(m_dialogs->saveCalls.size(), 1);
        QCOMPARE(QFileInfo(m_dialogs->saveCalls.first().suggestedName).fileName(), QStringLiteral("parlivo_qr_codes.pdf"));
        QCOMPARE(m_dialogs->saveCalls.first().defaultSuffix, QStringLiteral("pdf"));
        QCOMPARE(m_dialogs->saveCalls.first().types,
                 (QList<PFileDialogPlugin::FileType>{{QStringLiteral("PDF"), {QStringLiteral("pdf")}}}));
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("menu.pdf"))), QByteArrayLiteral("%PDF-new"));
        // Only the file itself is left: the write went through a temporary file beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("menu.pdf")});
    }

    // A confirmed "menu" never silently replaces "menu.pdf": the panel asks about "menu.pdf".
    void replacingAFileIsAskedFirst()
    {
        const PQrCodeExportService service;
        const QString existing = m_dir->filePath(QStringLiteral("menu.pdf"));
        writeFile(existing, "old");
        m_dialogs->savePath = m_dir->filePath(QStringLiteral("menu"));
        m_dialogs->allowOverwrite = false;
        auto saved = PTestWait::settle(service.savePdf(QByteArrayLiteral("new"), QStringLiteral("x.pdf")));
        QCOMPARE(*saved.value, false);
        QCOMPARE(m_dialogs->overwriteQuestions, QStringList{existing});
        QCOMPARE(readFile(existing), QByteArrayLiteral("old"));

        // A chosen name with a dot gets ".pdf" after the panel: the service asks before replacing.
        const QString dotted = m_dir->filePath(QStringLiteral("cards.v2.pdf"));
        writeFile(dotted, "old");
        m_dialogs->savePath = m_dir->filePath(QStringLiteral("cards.v2"));
        m_dialogs->allowReplace = false;
        saved = PTestWait::settle(service.savePdf(QByteArrayLiteral("new"), QStringLiteral("x.pdf")));
        QCOMPARE(*saved.value, false);
        QCOMPARE(m_dialogs->replaceQuestions, QList<QStringList>{QStringList{QStringLiteral("cards.v2.pdf")}});
        QCOMPARE(readFile(dotted), QByteArrayLiteral("old"));
        m_dialogs->allowReplace = true;
        saved = PTestWait::settle(service.savePdf(QByteArrayLiteral("new"), QStringLiteral("x.pdf")));
        QCOMPARE(*saved.value, true);
        QCOMPARE(readFile(dotted), QByteArrayLiteral("new"));
    }

    void saveKeepsAChosenExtensionAndCancelWritesNothing()
    {
        const PQrCodeExportService service;
        m_dialogs->savePath = m_dir->filePath(QStringLiteral("Card.PNG"));
        auto saved = PTestWait::settle(service.savePng(QByteArrayLiteral("png"), QStringLiteral("Table 1_qr")));
        QCOMPARE(*saved.value, true);
        QCOMPARE(QFileInfo(m_dialogs->saveCalls.last().suggestedName).fileName(), QStringLiteral("Table 1_qr.png"));
        QCOMPARE(m_dialogs->saveCalls.last().types,
                 (QList<PFileDialogPlugin::FileType>{{QStringLiteral("PNG image"), {QStringLiteral("png")}}}));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Card.PNG")});

        m_dialogs->savePath.reset();
        saved = PTestWait::settle(service.savePdf(QByteArrayLiteral("pdf"), QStringLiteral("x")));
        QCOMPARE(*saved.value, false);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Card.PNG")});
    }

    void savePngsIntoAFolder()
    {
        const PQrCodeExportService service;
        // Nothing to save: no dialog.
        QCOMPARE(*PTestWait::settle(service.savePngs({})).value, false);
        QCOMPARE(m_dialogs->folderCalls, 0);

        const QList<PQrCodeNamedBytes> files{{QStringLiteral("table_1_qr.png"), "one"},
                                             {QStringLiteral("table_2_qr.png"), "two"},
                                             {QStringLiteral("table_3_qr.png"), "three"}};
        m_dialogs->folder.reset();
        QCOMPARE(*PTestWait::settle(service.savePngs(files)).value, false);
        QCOMPARE(m_dialogs->folderCalls, 1);

        m_dialogs->folder = m_dir->path();
        QCOMPARE(*PTestWait::settle(service.savePngs(files)).value, true);
        QVERIFY(m_dialogs->replaceQuestions.isEmpty());
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("table_2_qr.png"))), QByteArrayLiteral("two"));

        // Same names again: one question for all existing files; no means nothing is written.
        const QList<PQrCodeNamedBytes> again{{QStringLiteral("table_1_qr.png"), "new one"},
                                             {QStringLiteral("table_4_qr.png"), "four"},
                                             {QStringLiteral("table_3_qr.png"), "new three"}};
        m_dialogs->allowReplace = false;
        QCOMPARE(*PTestWait::settle(service.savePngs(again)).value, false);
        QCOMPARE(m_dialogs->replaceQuestions,
                 QList<QStringList>{(QStringList{QStringLiteral("table_1_qr.png"), QStringLiteral("table_3_qr.png")})});
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("table_1_qr.png"))), QByteArrayLiteral("one"));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("table_4_qr.png"))));

        m_dialogs->allowReplace = true;
        QCOMPARE(*PTestWait::settle(service.savePngs(again)).value, true);
        QCOMPARE(m_dialogs->replaceQuestions.size(), 2);
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("table_1_qr.png"))), QByteArrayLiteral("new one"));
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("table_4_qr.png"))), QByteArrayLiteral("four"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 4);
    }

    // The panels open in the folder of the last export, at first in the Documents folder, never in
    // the process's working folder; the save panel proposes the name there.
    void panelsOpenWhereTheLastExportWent()
    {
        PQrCodeExportService::Parts parts;
        parts.folder = std::make_shared<PQrExportFolder>();
        const PQrCodeExportService service(parts);
        const PQrCodeExportService sameProcess(parts);
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QFileInfo(documents).isDir())
            documents = QDir::homePath();

        m_dialogs->savePath = m_dir->filePath(QStringLiteral("first.pdf"));
        QVERIFY(*PTestWait::settle(service.savePdf("%PDF", QStringLiteral("parlivo_qr_codes.pdf"))).value);
        QCOMPARE(m_dialogs->saveCalls.last().suggestedName, QDir(documents).filePath(QStringLiteral("parlivo_qr_codes.pdf")));
        QVERIFY(!m_dialogs->saveCalls.last().suggestedName.startsWith(QDir::currentPath() + QLatin1Char('/')));

        // The next panel, also of another service of the page, opens where that file went.
        m_dialogs->savePath = m_dir->filePath(QStringLiteral("second.png"));
        QVERIFY(*PTestWait::settle(sameProcess.savePng("png", QStringLiteral("table_7_qr.png"))).value);
        QCOMPARE(m_dialogs->saveCalls.last().suggestedName, QDir(m_dir->path()).filePath(QStringLiteral("table_7_qr.png")));

        // The folder panel too; the folder chosen there is where the next one opens.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("cards")));
        m_dialogs->folder = m_dir->filePath(QStringLiteral("cards"));
        QVERIFY(*PTestWait::settle(service.savePngs({{QStringLiteral("a_qr.png"), "a"}})).value);
        QCOMPARE(m_dialogs->folderStarts, QStringList{QDir(m_dir->path()).absolutePath()});
        m_dialogs->savePath = m_dir->filePath(QStringLiteral("cards/table_1_qr.pdf"));
        QVERIFY(*PTestWait::settle(service.savePdf("%PDF", QStringLiteral("table_1_qr.pdf"))).value);
        QCOMPARE(m_dialogs->saveCalls.last().suggestedName,
                 QDir(m_dir->filePath(QStringLiteral("cards"))).filePath(QStringLiteral("table_1_qr.pdf")));

        // A cancelled panel changes nothing.
        m_dialogs->savePath.reset();
        QVERIFY(!*PTestWait::settle(service.savePdf("%PDF", QStringLiteral("x.pdf"))).value);
        QVERIFY(*PTestWait::settle(service.savePngs({{QStringLiteral("b_qr.png"), "b"}})).value);
        QCOMPARE(m_dialogs->folderStarts.last(), QDir(m_dir->filePath(QStringLiteral("cards"))).absolutePath());
    }

    // A fresh profile without a Documents folder: the panels open in the home folder and the save
    // panel proposes an absolute name there, which saves as proposed on the first try. A folder of
    // the last export that was removed since is passed over, and a chosen folder that does not
    // exist fails with PQrFolderMissingException, writing nothing.
    void aProfileWithoutDocumentsSavesOnTheFirstTry()
    {
        const ProfileWithoutDocuments profile;
        PQrCodeExportService::Parts parts;
        parts.folder = std::make_shared<PQrExportFolder>();
        const PQrCodeExportService service(parts);

        m_dialogs->acceptProposal = true;
        const auto saved = PTestWait::settle(service.savePdf("%PDF", QStringLiteral("parlivo_qr_codes.pdf")));
        QVERIFY2(!saved.error, qPrintable(failureText(saved.error)));
        QVERIFY(*saved.value);
        const QString proposed = m_dialogs->saveCalls.last().suggestedName;
        QCOMPARE(proposed, QDir(profile.home()).filePath(QStringLiteral("parlivo_qr_codes.pdf")));
        QCOMPARE(readFile(proposed), QByteArrayLiteral("%PDF"));

        // The folder panel opens there too; a folder chosen and removed since is passed over.
        const QString gone = QDir(profile.home()).filePath(QStringLiteral("cards"));
        QVERIFY(QDir().mkpath(gone));
        m_dialogs->folder = gone;
        QVERIFY(*PTestWait::settle(service.savePngs({{QStringLiteral("a_qr.png"), "a"}})).value);
        QCOMPARE(m_dialogs->folderStarts.last(), profile.home());
        QVERIFY(QDir(gone).removeRecursively());
        const auto intoGone = PTestWait::settle(service.savePngs({{QStringLiteral("b_qr.png"), "b"}}));
        QCOMPARE(m_dialogs->folderStarts.last(), profile.home());
        QVERIFY(PErrors::as<PQrFolderMissingException>(intoGone.error));
        QVERIFY(!QFileInfo::exists(gone));

        m_dialogs->acceptProposal = false;
        m_dialogs->savePath = QDir(profile.home()).filePath(QStringLiteral("Documents/table_1_qr.pdf"));
        const auto missing = PTestWait::settle(service.savePdf("%PDF", QStringLiteral("table_1_qr.pdf")));
        QCOMPARE(m_dialogs->saveCalls.last().suggestedName, QDir(profile.home()).filePath(QStringLiteral("table_1_qr.pdf")));
        QVERIFY(PErrors::as<PQrFolderMissingException>(missing.error));
        QVERIFY(!QFileInfo::exists(QDir(profile.home()).filePath(QStringLiteral("Documents"))));
    }

    // "Download all" creates its staging files, never opens an existing name: a link planted at a
    // staging name does not get its target written.
    void downloadAllNeverWritesThroughAPlantedLink()
    {
        const PQrCodeExportService service;
        m_dialogs->folder = m_dir->path();
        const QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
        writeFile(victim, "keep me");
        const QString planted =
            m_dir->filePath(QStringLiteral(".table_1_qr.png.parlivo-%1.part").arg(QCoreApplication::applicationPid()));
        QVERIFY(QFile::link(victim, planted));

        const auto saved = PTestWait::settle(service.savePngs({{QStringLiteral("table_1_qr.png"), "png bytes"}}));
        QVERIFY2(!saved.error, qPrintable(failureText(saved.error)));
        QVERIFY(*saved.value);
        QCOMPARE(readFile(victim), QByteArrayLiteral("keep me"));
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("table_1_qr.png"))), QByteArrayLiteral("png bytes"));
        QVERIFY(QFileInfo(planted).isSymLink());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{QFileInfo(planted).fileName(), QStringLiteral("table_1_qr.png")}));
    }

    // A label of some 250 characters gives a short file name that still saves; labels alike up to
    // the cut stay apart in one export.
    void longLabelsGiveShortFileNames()
    {
        const QString label = QStringLiteral("Terrasse am Fluss ") + QString(232, QLatin1Char('x'));
        const QString name = PQrCodeExportService::pngFileName(label);
        QCOMPARE(name, QStringLiteral("terrasse_am_fluss_") + QString(PQrCodeExportService::maxStemLength - 18, QLatin1Char('x'))
                           + QStringLiteral("_qr.png"));
        // A cut that ends on "_" drops it.
        QCOMPARE(PQrCodeExportService::sanitizeFileName(QString(99, QLatin1Char('a')) + QStringLiteral(" bcd")),
                 QString(99, QLatin1Char('a')));

        const PQrCodeExportService service;
        m_dialogs->savePath = m_dir->filePath(name);
        const auto saved = PTestWait::settle(service.savePng("png", name));
        QVERIFY2(!saved.error, qPrintable(failureText(saved.error)));
        QVERIFY(QFile::exists(m_dir->filePath(name)));
        // Unshortened, the same save fails: the file system refuses names that long.
        m_dialogs->savePath = m_dir->filePath(PQrCodeExportService::sanitizeFileName(QString(250, QLatin1Char('y'))) +
                                              QString(200, QLatin1Char('y')) + QStringLiteral(".png"));
        QVERIFY(PTestWait::settle(service.savePng("png", name)).error);
    }

    // "Download all" writes every file or none it created: a file that cannot be written takes
    // the ones written before it away again, and nothing staged is left.
    void savePngsWritesAllOrNone()
    {
        const PQrCodeExportService service;
        m_dialogs->folder = m_dir->path();
        writeFile(m_dir->filePath(QStringLiteral("table_3_qr.png")), "old three");
        // A folder where the second file would go: that file cannot be written.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("table_2_qr.png/inside")));
        const QList<PQrCodeNamedBytes> files{{QStringLiteral("table_1_qr.png"), "one"},
                                             {QStringLiteral("table_3_qr.png"), "new three"},
                                             {QStringLiteral("table_2_qr.png"), "two"},
                                             {QStringLiteral("table_4_qr.png"), "four"}};
        const auto saved = PTestWait::settle(service.savePngs(files));
        QVERIFY(saved.error);
        QVERIFY(failureText(saved.error).startsWith(QStringLiteral("Cannot write the file")));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("table_3_qr.png")});
        QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("table_2_qr.png"))).isDir());
    }

    void writeFailureReachesTheCaller()
    {
        const PQrCodeExportService service;
        m_dialogs->folder = m_dir->filePath(QStringLiteral("missing/folder"));
        const auto saved = PTestWait::settle(service.savePngs({{QStringLiteral("a_qr.png"), "a"}}));
        QVERIFY(saved.error);
        QVERIFY(failureText(saved.error).startsWith(QStringLiteral("Cannot write the file")));
    }

    // ---- printing ----

    // The print system gets the label as the job's name cut to a sane length between two
    // characters as they show, without control characters, line breaks, direction overrides,
    // invisible format characters or halves of surrogate pairs.
    void printJobNamesAreSafe_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("jobName");
        const auto as = [](qsizetype count) { return QString(count, QLatin1Char('a')); };
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString persian = QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645");
        const QString scotland = QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
        const QString thumbsUp = QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("plain") << QStringLiteral("Table 4") << QStringLiteral("Table 4");
        QTest::newRow("terminal title sequence") << QStringLiteral("\x1b]0;owned\x07Table 1") << QStringLiteral("]0;owned Table 1");
        QTest::newRow("line breaks") << QStringLiteral("Bar\r\nTable 2\u2028x") << QStringLiteral("Bar Table 2 x");
        QTest::newRow("direction override") << QStringLiteral("Table \u202E3\u2066") << QStringLiteral("Table 3");
        QTest::newRow("only controls") << QStringLiteral("\x01\x02\t") << QStringLiteral("QR code");
        QTest::newRow("ten megabytes") << QString(10 * 1024 * 1024, QLatin1Char('x'))
                                       << QString(PQrCodeExportService::maxJobNameLength, QLatin1Char('x'));
        QTest::newRow("no half character at the cut")
            << QString(PQrCodeExportService::maxJobNameLength - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600 b")
            << QString(PQrCodeExportService::maxJobNameLength - 1, QLatin1Char('a'));
        QTest::newRow("direction marks") << QStringLiteral("\u200ETa\u200Fble\u061C 4\u200E") << QStringLiteral("Table 4");
        QTest::newRow("other invisible format characters")
            << QStringLiteral("\u00ADTable\u2060 \uFEFF5\u200B") << QStringLiteral("Table 5");
        QTest::newRow("joiners at the ends of words") << QStringLiteral("\u200DTable \u200C6\u200D") << QStringLiteral("Table 6");
        QTest::newRow("joiners inside an emoji and a word") << family + QStringLiteral(" ") + persian << family + QStringLiteral(" ") + persian;
        QTest::newRow("a flag of tags") << scotland + QStringLiteral(" Bar") << scotland + QStringLiteral(" Bar");
        QTest::newRow("tags outside a flag") << QStringLiteral("Table\U000E0041\U000E0042 8") << QStringLiteral("Table 8");
        QTest::newRow("only invisible characters") << QStringLiteral("\u200E\u200F\u200D\u061C") << QStringLiteral("QR code");
        QTest::newRow("lone high surrogate") << QStringLiteral("Table ") + QChar(0xD83D) + QStringLiteral("9")
                                             << QStringLiteral("Table \uFFFD9");
        QTest::newRow("lone low surrogate") << QChar(0xDC4D) + QStringLiteral("Bar") << QStringLiteral("\uFFFDBar");
        QTest::newRow("an emoji that fits") << as(96) + thumbsUp << as(96) + thumbsUp;
        QTest::newRow("skin tone at the cut") << as(98) + thumbsUp << as(98);
        QTest::newRow("joined emoji at the cut") << as(94) + QStringLiteral(" ") + family << as(94);
        QTest::newRow("flag at the cut") << as(97) + QStringLiteral("\U0001F1E9\U0001F1EA") << as(97);
        QTest::newRow("accent at the cut") << as(99) + QStringLiteral("e\u0301") << as(99);
        QTest::newRow("marks before the cut are not counted")
            << QStringLiteral("\u200E").repeated(50) + as(100) << as(100);
        QTest::newRow("marks at the cut") << as(90) + QStringLiteral("e") + QStringLiteral("\u0301").repeated(40) << as(90);
        QTest::newRow("a long pile of marks at the cut")
            << as(50) + QStringLiteral("e") + QStringLiteral("\u0301").repeated(60) << as(50);
        QTest::newRow("a name of one letter and its marks")
            << QStringLiteral("e") + QStringLiteral("\u0301").repeated(200) << QStringLiteral("e") + QStringLiteral("\u0301").repeated(99);
    }

    void printJobNamesAreSafe()
    {
        QFETCH(QString, label);
        QFETCH(QString, jobName);
        const PQrCodeExportService service;
        const auto sheet = PTestWait::settle(service.buildSheet(itemsOf(tables(1)), PQrCodeExportOptions()));
        QVERIFY(!sheet.error);
        const auto printed = PTestWait::settle(service.printSheet(*sheet.value, label));
        QVERIFY2(!printed.error, qPrintable(failureText(printed.error)));
        QCOMPARE(m_printer->jobNames, QStringList{jobName});
    }

    void printingThroughTheFakeWritesAnA4PdfTitledAfterTheJob()
    {
        const Counting counting;
        const PQrCodeExportService service = counting.service();
        const auto sheet = PTestWait::settle(service.buildSheet(itemsOf(tables(5)), optionsWith(templateDesign(QStringLiteral("elegant-table-tent")))));
        QVERIFY(!sheet.error);
        QElapsedTimer timer;
        timer.start();
        const auto printed = PTestWait::settle(service.printSheet(*sheet.value, QStringLiteral("Table 4")), 60000);
        QVERIFY2(!printed.error, qPrintable(failureText(printed.error)));
        QCOMPARE(*printed.value, true);
        QVERIFY(timer.elapsed() >= PQrCodeExportService::printDelayMs);
        QCOMPARE(m_printer->jobNames, QStringList{QStringLiteral("Table 4")});
        auto document = Poppler::Document::loadFromData(m_printer->lastPdf);
        QVERIFY(document);
        QCOMPARE(document->title(), QStringLiteral("Table 4"));
        QCOMPARE(document->numPages(), 3); // 90 x 130: two per page
        QVERIFY(std::abs(document->page(0)->pageSizeF().width() - 595.28) < 0.5);
        QVERIFY(std::abs(document->page(0)->pageSizeF().height() - 841.89) < 0.5);
        QCOMPARE(PQrDecode::decodeAll(document->page(2)->renderToImage(150, 150), 100).size(), 1);

        m_printer->confirm = false;
        const auto cancelled = PTestWait::settle(service.printSheet(*sheet.value, QStringLiteral("QR codes")));
        QCOMPARE(*cancelled.value, false);
        QCOMPARE(m_printer->jobNames.last(), QStringLiteral("QR codes"));
    }
};

P_TEST_MAIN(TestQrCodeExportService)
#include "test_qr_code_export_service.moc"
