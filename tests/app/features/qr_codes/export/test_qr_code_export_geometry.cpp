#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/features/qr_codes/export/qr_code_export_rules.h"
#include "app/ui/design/design.h"
#include "app/ui/text_layout.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>

#include <limits>

namespace {

const QString kLengthMessage = QStringLiteral("QR export URL must contain 1-2048 characters.");
const QString kSchemeMessage = QStringLiteral("QR export URL must be an HTTP(S) URL without credentials.");
const QString kCapacityMessage = QStringLiteral("QR export URL exceeds the QR code byte-capacity limit.");

QString urlMessage(const QString &url)
{
    try {
        PQrExportRules::validateUrl(url);
    } catch (const PArgumentError &error) {
        return error.message();
    }
    return {};
}

PQrCodeDesign designOfTemplate(const QString &id)
{
    return PQrCodeTemplate::byId(id)->toDesign();
}

} // namespace

// Export options, their normalisation and the geometry that renderers, sheets and preview share.
class TestQrCodeExportGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void defaultOptions()
    {
        const PQrCodeExportOptions options;
        QCOMPARE(options.showText, false);
        QCOMPARE(options.text, QString());
        QVERIFY(options.textPosition == PQrCodeExportTextPosition::bottom);
        QCOMPARE(options.showBorder, false);
        QCOMPARE(options.qrSizeMm, 60.0);
        QCOMPARE(options.copies, 1);
        QVERIFY(!options.design);
        QCOMPARE(toString(PQrCodeExportTextPosition::bottom), QStringLiteral("PQrCodeExportTextPosition.bottom"));
        QCOMPARE(toString(PQrCodeExportTextPosition::left), QStringLiteral("PQrCodeExportTextPosition.left"));
    }

    void copyWithReplacesOnlyDesignAndBorder()
    {
        PQrCodeExportOptions options;
        options.showText = true;
        options.text = QStringLiteral("Scan me");
        options.textPosition = PQrCodeExportTextPosition::left;
        options.qrSizeMm = 42;
        options.copies = 3;
        const PQrCodeDesign design = designOfTemplate(QStringLiteral("dots-bistro"));
        const PQrCodeExportOptions withDesign = options.copyWith({.design = design});
        QCOMPARE(withDesign.design, std::optional<PQrCodeDesign>(design));
        PQrCodeExportOptions expected = options;
        expected.design = design;
        QCOMPARE(withDesign, expected);
        // A design cannot be removed this way; the border can be switched.
        const PQrCodeExportOptions bordered = withDesign.copyWith({.showBorder = true});
        QVERIFY(bordered.design);
        QCOMPARE(bordered.showBorder, true);
    }

    void normalisation_data()
    {
        QTest::addColumn<double>("qrSizeMm");
        QTest::addColumn<int>("copies");
        QTest::addColumn<double>("expectedSize");
        QTest::addColumn<int>("expectedCopies");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1 << 60.0 << 1;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1 << 60.0 << 1;
        QTest::newRow("too big") << 120.0 << 1 << 100.0 << 1;
        QTest::newRow("too small") << 10.0 << 1 << 35.0 << 1;
        QTest::newRow("no copies") << 60.0 << 0 << 60.0 << 1;
        QTest::newRow("too many copies") << 60.0 << 250 << 60.0 << 100;
        QTest::newRow("negative copies") << 50.0 << -5 << 50.0 << 1;
    }

    void normalisation()
    {
        QFETCH(double, qrSizeMm);
        QFETCH(int, copies);
        QFETCH(double, expectedSize);
        QFETCH(int, expectedCopies);
        PQrCodeExportOptions options;
        options.qrSizeMm = qrSizeMm;
        options.copies = copies;
        const PQrCodeExportOptions normalized = options.normalizedForRendering();
        QCOMPARE(normalized.qrSizeMm, expectedSize);
        QCOMPARE(normalized.copies, expectedCopies);
        QCOMPARE(options.normalizedCopyCount(), expectedCopies);
    }

    void captionNormalisationAndVisibility()
    {
        PQrCodeExportOptions options;
        options.showText = true;
        options.text = QString(600, QLatin1Char('x'));
        QCOMPARE(options.normalizedForRendering().text.size(), 500);

        // An emoji counts once and is never split.
        const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
        options.text = grin.repeated(501);
        QCOMPARE(options.normalizedForRendering().text, grin.repeated(500));
        QCOMPARE(PQrExportRules::boundedText(QStringLiteral("a") + grin + QStringLiteral("b"), 2),
                 QStringLiteral("a") + grin);

        options.text = QStringLiteral("   \t ");
        QVERIFY(!options.hasVisibleText());
        options.text = QStringLiteral(" Table 4 ");
        QVERIFY(options.hasVisibleText());
        QCOMPARE(options.normalizedForRendering().text, QStringLiteral(" Table 4 ")); // not trimmed
        options.showText = false;
        QVERIFY(!options.hasVisibleText());

        // The design is normalised too.
        options.design = designOfTemplate(QStringLiteral("classic-safe")).copyWith({.frameWidthMm = 400.0});
        QCOMPARE(options.normalizedForRendering().design->frameWidthMm(), 160.0);
    }

    void urlValidation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        const QString base = QStringLiteral("https://a.example/");
        QTest::newRow("guest link") << QStringLiteral("http://127.0.0.1:54321/feedback/abc") << QString();
        QTest::newRow("https") << QStringLiteral("https://parlivo.example/feedback/abc") << QString();
        QTest::newRow("IPv6 host") << QStringLiteral("http://[::1]:8080/feedback/abc") << QString();
        QTest::newRow("empty") << QString() << kLengthMessage;
        QTest::newRow("leading space") << QStringLiteral(" https://a.example/x") << kLengthMessage;
        QTest::newRow("trailing space") << QStringLiteral("https://a.example/x ") << kLengthMessage;
        QTest::newRow("space inside") << QStringLiteral("https://a.example/x y") << kLengthMessage;
        QTest::newRow("tab inside") << QStringLiteral("https://a.example/x\ty") << kLengthMessage;
        QTest::newRow("no-break space inside") << QStringLiteral("https://a.example/x\u00A0y") << kLengthMessage;
        QTest::newRow("2049 characters") << base + QString(2049 - base.size(), QLatin1Char('a')) << kLengthMessage;
        QTest::newRow("ftp") << QStringLiteral("ftp://a.example/x") << kSchemeMessage;
        QTest::newRow("no host") << QStringLiteral("https:///x") << kSchemeMessage;
        QTest::newRow("no authority") << QStringLiteral("https:a.example/x") << kSchemeMessage;
        QTest::newRow("user info") << QStringLiteral("https://user:secret@a.example/x") << kSchemeMessage;
        QTest::newRow("user only") << QStringLiteral("https://user@a.example/x") << kSchemeMessage;
        QTest::newRow("empty user info") << QStringLiteral("https://@a.example/x") << kSchemeMessage;
        QTest::newRow("mail") << QStringLiteral("mailto:owner@a.example") << kSchemeMessage;
        QTest::newRow("1273 ASCII characters") << base + QString(1273 - base.size(), QLatin1Char('a')) << QString();
        QTest::newRow("1274 ASCII characters") << base + QString(1274 - base.size(), QLatin1Char('a'))
                                               << kCapacityMessage;
        // 646 characters, 1274 bytes in UTF-8; one "é" less is 1272 bytes.
        QTest::newRow("non-ASCII over 1273 bytes") << base + QString(628, QChar(0xE9)) << kCapacityMessage;
        QTest::newRow("non-ASCII within 1273 bytes") << base + QString(627, QChar(0xE9)) << QString();
    }

    void urlValidation()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QCOMPARE(urlMessage(url), message);
    }

    void rasterLimits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("passes");
        QTest::newRow("3072 x 2730") << 3072 << 2730 << true;
        QTest::newRow("3072 x 2731") << 3072 << 2731 << false;
        QTest::newRow("0 x 10") << 0 << 10 << false;
        QTest::newRow("10 x 0") << 10 << 0 << false;
        QTest::newRow("3073 x 1") << 3073 << 1 << false;
        QTest::newRow("1 x 1") << 1 << 1 << true;
    }

    void rasterLimits()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, passes);
        bool passed = true;
        try {
            PQrExportRules::validateRasterDimensions(width, height);
        } catch (const PStateError &error) {
            passed = false;
            QCOMPARE(error.message(), QStringLiteral("QR export raster exceeds the 3072px / 8388608-pixel safety limit."));
        }
        QCOMPARE(passed, passes);
    }

    void millimetresToPixels_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("px");
        QTest::newRow("2 mm at 300") << 2.0 << 300.0 << 24;
        QTest::newRow("3 mm at 300") << 3.0 << 300.0 << 35;
        QTest::newRow("4 mm at 300") << 4.0 << 300.0 << 47;
        QTest::newRow("7 mm at 300") << 7.0 << 300.0 << 83;
        QTest::newRow("60 mm at 300") << 60.0 << 300.0 << 709;
        QTest::newRow("100 mm at 300") << 100.0 << 300.0 << 1181;
        QTest::newRow("4 mm at 220") << 4.0 << 220.0 << 35;
        QTest::newRow("7 mm at 220") << 7.0 << 220.0 << 61;
        QTest::newRow("60 mm at 220") << 60.0 << 220.0 << 520;
        QTest::newRow("0 mm") << 0.0 << 300.0 << 0;
        QTest::newRow("minus zero") << -0.0 << 300.0 << 0;
        QTest::newRow("half a pixel rounds up") << 25.4 / 600 << 300.0 << 1;
    }

    void millimetresToPixels()
    {
        QFETCH(double, mm);
        QFETCH(double, dpi);
        QFETCH(int, px);
        QCOMPARE(PQrCodeExportGeometry::mmToPx(mm, dpi), px);
    }

    void millimetresToPixelsRefusesBadValues_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<double>("dpi");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("dpi 0") << 1.0 << 0.0;
        QTest::newRow("negative dpi") << 1.0 << -300.0;
        QTest::newRow("dpi not a number") << 1.0 << nan;
        QTest::newRow("infinite dpi") << 1.0 << inf;
        QTest::newRow("negative mm") << -1.0 << 300.0;
        QTest::newRow("mm not a number") << nan << 300.0;
        QTest::newRow("infinite mm") << inf << 300.0;
        QTest::newRow("beyond an int") << 1e12 << 300.0;
    }

    void millimetresToPixelsRefusesBadValues()
    {
        QFETCH(double, mm);
        QFETCH(double, dpi);
        try {
            PQrCodeExportGeometry::mmToPx(mm, dpi);
            QFAIL("no error");
        } catch (const PArgumentError &error) {
            QCOMPARE(error.message(), QStringLiteral("Millimeters and DPI must be finite and non-negative."));
        }
    }

    void pointsAndCaptionSizes()
    {
        QCOMPARE(PQrCodeExportGeometry::mmToPt(25.4), 72.0);
        QVERIFY(std::abs(PQrCodeExportGeometry::mmToPt(14) - 39.685) < 0.001);
        QCOMPARE(PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition::top, 709), 709);
        QCOMPARE(PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition::bottom, 709), 709);
        QCOMPARE(PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition::left, 709), 510);
        QCOMPARE(PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition::right, 709), 510);
        // Beside a code of 1 px (or none) the caption still gets 1 px, never 0.
        QCOMPARE(PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition::left, 1), 1);
        QCOMPARE(PQrCodeExportGeometry::textMaxWidthPx(PQrCodeExportTextPosition::right, 0), 1);
        QVERIFY(std::abs(PQrCodeExportGeometry::textMaxWidthMm(PQrCodeExportTextPosition::left, 300, 60)
                         - 510 / 300.0 * 25.4)
                < 1e-9);
        // A 35 mm code at 300 dpi (413 px) gets the 36 px minimum, not 26.8 px; 60 mm gets 46.1 px.
        QVERIFY(std::abs(PQrCodeExportGeometry::textFontSizeMm(35, 300) - 36 / 300.0 * 25.4) < 1e-9);
        QVERIFY(std::abs(PQrCodeExportGeometry::textFontSizeMm(60, 300) - 0.065 * 709 / 300.0 * 25.4) < 1e-9);
        QVERIFY(std::abs(0.065 * 709 - 46.1) < 0.05);
    }

    void cardSizes()
    {
        PQrCodeExportOptions classic;
        QCOMPARE(PQrCodeExportGeometry::cardContentSizeMm(classic, 300), QSizeF(74, 74));
        QCOMPARE(PQrCodeExportGeometry::pdfCardSizeMm(classic), QSizeF(84, 84));

        // A caption below: as wide as the code or the caption, higher by the caption and the gap.
        classic.showText = true;
        classic.text = QStringLiteral("  Scan to leave feedback  ");
        const double dpi = 220;
        const QSizeF caption = PQrCodeExportGeometry::textLayoutMm(
            QStringLiteral("Scan to leave feedback"), dpi,
            PQrCodeExportGeometry::textMaxWidthMm(PQrCodeExportTextPosition::bottom, dpi, 60), 60);
        QVERIFY(caption.width() > 0 && caption.height() > 0);
        QCOMPARE(PQrCodeExportGeometry::cardContentSizeMm(classic, dpi),
                 QSizeF(std::max(caption.width(), 60.0) + 14, caption.height() + 14 + 4 + 60));
        classic.textPosition = PQrCodeExportTextPosition::left;
        const QSizeF side = PQrCodeExportGeometry::textLayoutMm(
            QStringLiteral("Scan to leave feedback"), dpi,
            PQrCodeExportGeometry::textMaxWidthMm(PQrCodeExportTextPosition::left, dpi, 60), 60);
        QCOMPARE(PQrCodeExportGeometry::cardContentSizeMm(classic, dpi),
                 QSizeF(side.width() + 14 + 4 + 60, std::max(side.height(), 60.0) + 14));
        // The caption is measured like the renderer lays it out: bold, the caption font size.
        const PTextLayout layout(QStringLiteral("Scan to leave feedback"),
                                 {PQrCodeExportGeometry::textFontSizeMm(60, dpi), 700, {}},
                                 PQrCodeExportGeometry::textMaxWidthMm(PQrCodeExportTextPosition::left, dpi, 60), 6);
        QCOMPARE(side, layout.size());

        // A design: its frame exactly, on the sheet too.
        PQrCodeExportOptions designed;
        designed.design = designOfTemplate(QStringLiteral("smooth-brand"));
        QCOMPARE(PQrCodeExportGeometry::cardContentSizeMm(designed, 300), QSizeF(90, 130));
        QCOMPARE(PQrCodeExportGeometry::pdfCardSizeMm(designed), QSizeF(90, 130));
    }

    void pageLayouts_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("classic card, 60 mm code") << QString() << 2 << 3;
        QTest::newRow("80 x 110") << QStringLiteral("classic-safe") << 2 << 2;
        QTest::newRow("90 x 130") << QStringLiteral("smooth-brand") << 1 << 2;
        QTest::newRow("60 x 60") << QStringLiteral("minimal-sticker") << 2 << 4;
        QTest::newRow("wider than 182 mm") << QStringLiteral("wide") << 1 << 1;
    }

    void pageLayouts()
    {
        QFETCH(QString, templateId);
        QFETCH(int, columns);
        QFETCH(int, rows);
        PQrCodeExportOptions options;
        if (templateId == QLatin1String("wide"))
            options.design = PQrCodeDesign().copyWith({.frameWidthMm = 190.0, .frameHeightMm = 290.0});
        else if (!templateId.isEmpty())
            options.design = designOfTemplate(templateId);
        const PQrCodeExportPageLayout layout = PQrCodeExportGeometry::pdfPageLayout(options);
        QCOMPARE(layout.columns, columns);
        QCOMPARE(layout.rows, rows);
        QCOMPARE(layout.cardSizeMm, PQrCodeExportGeometry::pdfCardSizeMm(options));
    }
};

P_TEST_MAIN(TestQrCodeExportGeometry)
#include "test_qr_code_export_geometry.moc"
