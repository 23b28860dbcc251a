/*
 * Tests that the QR card renderer plans and draws cards correctly. `PQrCardRenderer::plan`
 * computes the card size, code rectangle, caption layouts, border and error-correction level.
 * `PQrCardRenderer::render` produces the image, which is decoded again to prove the code still
 * scans. Classic cards come from plain export options, while designed cards come from template
 * designs whose text blocks, padding and brushes drive the layout. Each case fixes exact pixel
 * values at 300 or 220 dpi so that any change to the geometry shows up as a failed comparison.
 */
#include "app/features/qr_codes/export/qr_card_renderer.h"
#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/ui/design/design.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/app/features/qr_codes/export/qr_export_test_support.h"
#include "tests/platform/qr/qr_decode.h"

#include <QTest>

using namespace PQrExportTest;

namespace {

// Normalises the options the same way export does before planning, so the tests see the same
// geometry as a real export; the default item is the first of one generated table.
PQrCardRenderer::Plan planOf(const PQrCodeExportOptions &options, double dpi,
                             const PQrCodeExportItem &item = itemOf(tables(1).first()))
{
    return PQrCardRenderer::plan(item, options.normalizedForRendering(), dpi);
}

// The fifth argument is an empty code-image callback; `rasterLimitAndMissingCodeImage` passes a
// lambda in that slot instead.
PQrRenderedCard renderOf(const PQrCodeExportOptions &options, double dpi,
                         const PQrCodeExportItem &item = itemOf(tables(1).first()),
                         const std::optional<QImage> &logo = std::nullopt)
{
    return PQrCardRenderer::render(item, options.normalizedForRendering(), dpi, logo, {});
}

// Builds an opaque black bold text block; the id only tells blocks apart, and `visible` = false
// lets a test check that hidden blocks take no space.
PQrTextBlock block(const QString &id, const QString &text, PQrTextPosition position, double sizePt = 14,
                   bool visible = true)
{
    return PQrTextBlock(id, text, position, visible, sizePt, QFont::Bold, 0xFF000000u);
}

// Replaces the design's text blocks through `copyWith`, keeping every other design setting.
PQrCodeDesign withBlocks(const PQrCodeDesign &design, const QList<PQrTextBlock> &blocks)
{
    return design.copyWith({.textBlocks = blocks});
}

} // namespace

class TestQrCardRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Caption layouts measure real glyphs, so fonts must be registered before any plan is made; if
    // registration fails, the whole suite stops here.
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    // ---- classic card ----

    void classicCardSizes_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("margin");
        // Each row satisfies side = 2 × margin + code: 2 × 83 + 709 = 875 at 300 dpi and 2 × 61 +
        // 520 = 642 at 220 dpi.
        QTest::newRow("300 dpi") << 300.0 << 875 << 709 << 83;
        QTest::newRow("220 dpi") << 220.0 << 642 << 520 << 61;
    }

    void classicCardSizes()
    {
        QFETCH(double, dpi);
        QFETCH(int, side);
        QFETCH(int, code);
        QFETCH(int, margin);
        // Default options give a classic card with no caption, no border and medium error
        // correction.
        const PQrCodeExportOptions options; // a 60 mm code, no caption
        const PQrCardRenderer::Plan plan = planOf(options, dpi);
        QCOMPARE(plan.size, QSize(side, side));
        QCOMPARE(plan.code, QRect(margin, margin, code, code));
        QVERIFY(plan.texts.isEmpty());
        QVERIFY(!plan.designed);
        QCOMPARE(plan.level, PQrErrorCorrection::medium);
        // The physical width scales the 60 mm code by side over code pixels, so at 300 dpi 875 ×
        // 60 / 709 ≈ 74.05 mm, the value pinned on the next line.
        QVERIFY(std::abs(plan.widthMm - side * 60.0 / code) < 1e-9);
        if (dpi == 300)
            QVERIFY(std::abs(plan.widthMm - 74.05) < 0.005);

        const PQrRenderedCard card = renderOf(options, dpi);
        QCOMPARE(card.image.size(), QSize(side, side));
        QCOMPARE(card.widthMm, plan.widthMm);
        // Decoding the rendered image proves both the link and the "M" level survive
        // rasterisation.
        const PDecodedQr decoded = PQrDecode::decode(card.image);
        QCOMPARE(decoded.text, itemOf(tables(1).first()).qrUrl);
        QCOMPARE(decoded.ecLevel, QStringLiteral("M"));
    }

    void classicCaptionPlaces()
    {
        PQrCodeExportOptions options;
        options.showText = true;
        // The surrounding spaces check that the caption is trimmed before layout, as the joined
        // lines below show.
        options.text = QStringLiteral("  Scan for feedback  ");
        // These are the classic 300 dpi margin and the gap between caption and code; the other
        // expectations are built from these two numbers.
        const int margin = 83;
        const int gap = 47;

        options.textPosition = PQrCodeExportTextPosition::left;
        PQrCardRenderer::Plan plan = planOf(options, 300);
        QCOMPARE(plan.texts.size(), 1);
        const PQrCardRenderer::Plan::Text left = plan.texts.first();
        QCOMPARE(left.layout.lines().join(QLatin1Char(' ')), QStringLiteral("Scan for feedback"));
        // The card width uses the caption width rounded up, so fractional layout widths never
        // overlap the code.
        const int tw = int(std::ceil(left.layout.width()));
        // The code sits right of the caption; the caption is centred on the whole card's height.
        QCOMPARE(plan.code.left(), margin + tw + gap);
        QCOMPARE(left.origin, QPointF(margin, (plan.size.height() - left.layout.height()) / 2));
        // A left or right caption is capped in width (510 px here), so long text wraps rather than
        // widening the card without bound.
        QVERIFY(left.layout.width() <= 510);
        QCOMPARE(plan.size.width(), 2 * margin + 709 + gap + tw);

        options.textPosition = PQrCodeExportTextPosition::right;
        plan = planOf(options, 300);
        QCOMPARE(plan.code.left(), margin);
        // A right caption starts after the margin, the 709 px code and the gap: 83 + 709 + 47 =
        // 839.
        QCOMPARE(plan.texts.first().origin.x(), double(margin + 709 + gap));

        options.textPosition = PQrCodeExportTextPosition::bottom;
        plan = planOf(options, 300);
        const PQrCardRenderer::Plan::Text bottom = plan.texts.first();
        // The code at the top margin, the caption centred below it.
        QCOMPARE(plan.code.top(), margin);
        QCOMPARE(bottom.origin, QPointF((plan.size.width() - bottom.layout.width()) / 2, margin + 709 + gap));
        QCOMPARE(plan.size.height(), 2 * margin + 709 + gap + int(std::ceil(bottom.layout.height())));

        options.textPosition = PQrCodeExportTextPosition::top;
        plan = planOf(options, 300);
        QCOMPARE(plan.texts.first().origin.y(), double(margin));
        // A top caption pushes the code down by its rounded-up height plus the gap.
        QCOMPARE(plan.code.top(), margin + int(std::ceil(plan.texts.first().layout.height())) + gap);

        // Every caption side scans.
        for (const auto position : {PQrCodeExportTextPosition::top, PQrCodeExportTextPosition::bottom,
                                    PQrCodeExportTextPosition::left, PQrCodeExportTextPosition::right}) {
            options.textPosition = position;
            // Each side placement changes the code's position, so each one is decoded separately.
            QCOMPARE(PQrDecode::decode(renderOf(options, 300).image).text, itemOf(tables(1).first()).qrUrl);
        }
    }

    void captionFontSize_data()
    {
        QTest::addColumn<double>("qrSizeMm");
        QTest::addColumn<double>("fontPx");
        QTest::newRow("35 mm: the 36 px minimum") << 35.0 << 36.0;
        // At 35 mm the code is 413 px and 6.5 % of it is about 26.8 px, below the 36 px floor; at
        // 60 mm, 6.5 % of 709 gives about 46.1 px.
        QTest::newRow("60 mm: 6.5 % of 709 px") << 60.0 << 0.065 * 709;
    }

    void captionFontSize()
    {
        QFETCH(double, qrSizeMm);
        QFETCH(double, fontPx);
        PQrCodeExportOptions options;
        options.showText = true;
        options.text = QStringLiteral("Table");
        options.qrSizeMm = qrSizeMm;
        const PQrCardRenderer::Plan plan = planOf(options, 300);
        // The expected layout wraps to the code's width with at most six lines, so matching sizes
        // confirms both the font size and the wrap width.
        const PTextLayout expected(QStringLiteral("Table"), {fontPx, 700, {}}, plan.code.width(), 6);
        QCOMPARE(plan.texts.first().layout.size(), expected.size());
    }

    void longCaptionStopsAtSixLines()
    {
        PQrCodeExportOptions options;
        options.showText = true;
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines.append(QStringLiteral("A rather long caption line that wraps on its own"));
        // Ten hard lines, each long enough to wrap, far exceed the six-line limit.
        options.text = lines.join(QLatin1Char('\n'));
        const PQrCardRenderer::Plan plan = planOf(options, 300);
        QCOMPARE(plan.texts.first().layout.lineCount(), 6);
        // Text past the sixth line is cut, and the last kept line ends with an ellipsis.
        QVERIFY(plan.texts.first().layout.lines().last().endsWith(QStringLiteral("...")));
    }

    void classicBorder_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("radius");
        // Border width is 0.6 % of the code's pixel width (about 4.25 px at 300 dpi), and the
        // radius is given per dpi row.
        QTest::newRow("300 dpi") << 300.0 << 0.006 * 709 << 24.0;
        QTest::newRow("220 dpi") << 220.0 << 0.006 * 520 << 17.0;
    }

    void classicBorder()
    {
        QFETCH(double, dpi);
        QFETCH(double, width);
        QFETCH(double, radius);
        PQrCodeExportOptions options;
        options.showBorder = true;
        const PQrCardRenderer::Plan plan = planOf(options, dpi);
        QVERIFY(plan.border);
        QCOMPARE(plan.border->width, width);
        QCOMPARE(plan.border->radius, radius);
        QCOMPARE(plan.border->color, QColor(0, 0, 0, 221));
        if (dpi == 300)
            QVERIFY(std::abs(width - 4.25) < 0.01);
        // Drawn at the edge: dark along the side, white inside the margin.
        const QImage image = renderOf(options, dpi).image;
        // The pixel one column from the left edge lies on the dark border stroke, while x = 20 is
        // well inside the margin and stays white.
        QVERIFY(qGray(image.pixel(1, image.height() / 2)) < 80);
        QCOMPARE(image.pixel(20, image.height() / 2), QColor(Qt::white).rgb());
        options.showBorder = false;
        QVERIFY(!planOf(options, dpi).border);
    }

    // ---- designed card ----

    void minimalStickerLayout()
    {
        const PQrCardRenderer::Plan plan = planOf(optionsWith(templateDesign(QStringLiteral("minimal-sticker"))), 300);
        QCOMPARE(plan.size, QSize(709, 709));
        QCOMPARE(plan.padding, 47);
        // The 543 px code is centred on the 709 px card: 83 + 543 + 83 = 709.
        QCOMPARE(plan.code, QRect(83, 83, 543, 543));
        QVERIFY(plan.designed);
        // Designed cards use high error correction, unlike the medium level of classic cards.
        QCOMPARE(plan.level, PQrErrorCorrection::high);
        // Designed cards report the frame's size in millimetres directly rather than deriving it
        // from the code's pixels.
        QCOMPARE(plan.widthMm, 60.0);
        QCOMPARE(plan.heightMm, 60.0);
    }

    void designedBorder_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("width");
        QTest::newRow("80 mm at 220 dpi: the 2 px minimum") << 220.0 << 2.0;
        // An 80 mm frame is 945 px at 300 dpi, and 0.25 % of that is about 2.36 px; at 220 dpi it
        // is 693 px, giving about 1.73 px, which is raised to the 2 px minimum.
        QTest::newRow("80 mm at 300 dpi") << 300.0 << 0.0025 * 945;
    }

    void designedBorder()
    {
        QFETCH(double, dpi);
        QFETCH(double, width);
        const PQrCodeDesign design = templateDesign(QStringLiteral("classic-safe"));
        const PQrCardRenderer::Plan plan = planOf(optionsWith(design), dpi);
        QVERIFY(plan.border);
        QCOMPARE(plan.border->width, width);
        QCOMPARE(plan.border->radius, double(PQrCodeExportGeometry::mmToPx(3, dpi)));
        QCOMPARE(plan.border->color, QColor::fromRgba(0xFF111111u));
        // Switching the design's border off removes the border from the plan entirely.
        QVERIFY(!planOf(optionsWith(design.copyWith({.showBorder = false})), dpi).border);
    }

    void textsShrinkTheCodeButKeepTheirSize()
    {
        // Two large lines above and below leave less height than the 46 mm code needs.
        const PQrCodeDesign base = templateDesign(QStringLiteral("minimal-sticker"));
        const QString text = QStringLiteral("Welcome to our terrace");
        const PQrCodeDesign crowded = withBlocks(base, {block(QStringLiteral("a"), text, PQrTextPosition::top, 20),
                                                        block(QStringLiteral("b"), text, PQrTextPosition::bottom, 20)});
        const PQrCardRenderer::Plan plan = planOf(optionsWith(crowded), 300);
        // The code shrinks to fit the room between the texts but stays well above 100 px and
        // square.
        QVERIFY(plan.code.width() < 543 && plan.code.width() > 100);
        QCOMPARE(plan.code.width(), plan.code.height());
        QCOMPARE(plan.texts.size(), 2);
        // A 20 pt text at 300 dpi is 20 / 72 × 300 ≈ 83.3 px, unchanged by the crowding, and it
        // wraps to the 615 px inner width.
        const double fontPx = 20 / 72.0 * 300;
        const PTextLayout expected(text, {fontPx, 700, {}}, 709 - 2 * 47, 6);
        QCOMPARE(plan.texts.first().layout.size(), expected.size());
        // Top text from the padding down, bottom text up to the padding, the code between them.
        QCOMPARE(plan.texts.first().origin.y(), 47.0);
        QVERIFY(std::abs(plan.texts.last().origin.y() + plan.texts.last().layout.height() - (709 - 47)) < 1e-9);
        // A 35 px gap separates each text from the code, measured from the text's rounded-up
        // height.
        QVERIFY(plan.code.top() >= 47 + std::ceil(expected.height()) + 35);
        QVERIFY(plan.code.top() + plan.code.height() <= 709 - 47 - std::ceil(expected.height()) - 35);
    }

    void placeholdersAndEmptyBlocks()
    {
        const PQrCodeDesign base = templateDesign(QStringLiteral("classic-safe"));
        // The empty second argument still yields a restaurant name for the `{restaurantName}`
        // placeholder, as the first line checked below shows.
        PQrCodeExportItem item = itemOf(tables(1).first(), QString());
        const PQrCodeDesign design = withBlocks(
            base, {block(QStringLiteral("headline"), QStringLiteral("{restaurantName}"), PQrTextPosition::top),
                   block(QStringLiteral("blank"), QStringLiteral("   "), PQrTextPosition::top),
                   block(QStringLiteral("hidden"), QStringLiteral("Hidden"), PQrTextPosition::top, 14, false),
                   block(QStringLiteral("table"), QStringLiteral("{Tisch}"), PQrTextPosition::bottom)});
        const PQrCardRenderer::Plan plan = planOf(optionsWith(design), 300, item);
        // Only the headline and the table block survive: the whitespace-only block and the
        // invisible block are dropped.
        QCOMPARE(plan.texts.size(), 2);
        QCOMPARE(plan.texts.at(0).layout.lines(), QStringList{QStringLiteral("Parlivo")});
        // The `{Tisch}` placeholder resolves to the table label "Table 1".
        QCOMPARE(plan.texts.at(1).layout.lines(), QStringList{QStringLiteral("Table 1")});

        // The blank and the hidden block take no space: the same layout as without them.
        const PQrCodeDesign without = withBlocks(
            base, {block(QStringLiteral("headline"), QStringLiteral("{restaurantName}"), PQrTextPosition::top),
                   block(QStringLiteral("table"), QStringLiteral("{Tisch}"), PQrTextPosition::bottom)});
        // Comparing code rectangles shows that dropped blocks add neither height nor gaps.
        QCOMPARE(planOf(optionsWith(without), 300, item).code, plan.code);

        // Names are cut to 200 code points before they are placed.
        item.tableLabel = QString(300, QLatin1Char('i'));
        item.restaurantName = QStringLiteral("Bistro Rosa");
        // A 160 mm frame with 8 pt text leaves enough room that the 200-character name wraps
        // without being elided, so the count below checks only the cut.
        const PQrCodeDesign small = withBlocks(
            base.copyWith({.frameWidthMm = 160.0}),
            {block(QStringLiteral("headline"), QStringLiteral("{restaurantName}"), PQrTextPosition::top),
             block(QStringLiteral("table"), QStringLiteral("{tableName}"), PQrTextPosition::bottom, 8)});
        const PQrCardRenderer::Plan longName = planOf(optionsWith(small), 300, item);
        QVERIFY(!longName.texts.at(1).layout.isElided());
        QCOMPARE(longName.texts.at(0).layout.lines(), QStringList{QStringLiteral("Bistro Rosa")});
        // Joining the lines without separators recovers exactly 200 characters out of the 300
        // supplied.
        QCOMPARE(longName.texts.at(1).layout.lines().join(QString()).size(), 200);
    }

    void twoSideStacksShareTheRoom()
    {
        // 80 mm at 300 dpi: 945 px, padding 94, inner 757; a 35 mm code (413 px) and two 35 px gaps
        // leave each side (757 - 413 - 70) / 2 = 137 px.
        const PQrCodeDesign base = templateDesign(QStringLiteral("classic-safe")).copyWith({.qrSizeMm = 35.0});
        const QString text = QStringLiteral("A long line of text beside the code that has to wrap");
        const PQrCodeDesign design = withBlocks(base, {block(QStringLiteral("l"), text, PQrTextPosition::left, 10),
                                                       block(QStringLiteral("r"), text, PQrTextPosition::right, 10)});
        const PQrCardRenderer::Plan plan = planOf(optionsWith(design), 300);
        QCOMPARE(plan.texts.size(), 2);
        for (const auto &placed : plan.texts) {
            // Each side stack is limited to the 137 px share worked out above, so the long text
            // must wrap onto more than one line.
            QVERIFY(placed.layout.width() <= 137);
            QVERIFY(placed.layout.lineCount() > 1);
        }
        QCOMPARE(plan.code.width(), 413);
        // Left text, gap, code, gap, right text, centred in the inner width.
        const double leftWidth = plan.texts.at(0).layout.width();
        QVERIFY(plan.texts.at(0).origin.x() >= 94);
        // The whole row of left text, gap, code, gap and right text is centred in the 757 px inner
        // width starting at 94; the code then sits one text width and one gap into that row,
        // rounded to the nearest pixel.
        QCOMPARE(plan.code.left(), int(std::lround(94 + (757 - (leftWidth + 35 + 413 + 35 + plan.texts.at(1).layout.width())) / 2
                                                  + leftWidth + 35)));
        QCOMPARE(plan.texts.at(1).origin.x() >= plan.code.right() + 35, true);
        // Both stacks are centred on the code vertically.
        QVERIFY(std::abs(plan.texts.at(0).origin.y() + std::ceil(plan.texts.at(0).layout.height()) / 2
                         - (plan.code.top() + plan.code.height() / 2.0))
                < 1.0);

        // With a very narrow room, the side width is at least 1 px.
        const PQrCodeDesign tight = withBlocks(base.copyWith({.qrSizeMm = 58.0}),
                                               {block(QStringLiteral("l"), QStringLiteral("x"), PQrTextPosition::left),
                                                block(QStringLiteral("r"), QStringLiteral("y"), PQrTextPosition::right)});
        for (const auto &placed : planOf(optionsWith(tight), 300).texts)
            QVERIFY(placed.layout.width() <= 1.0 + 1e-9);
    }

    void rasterLimitAndMissingCodeImage()
    {
        try {
            // A 160 mm frame height at 600 dpi is about 3780 px, above the 3072 px limit, so
            // planning throws before anything is drawn.
            planOf(optionsWith(templateDesign(QStringLiteral("classic-safe")).copyWith({.frameHeightMm = 160.0})), 600);
            QFAIL("no error");
        } catch (const PStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("QR export raster exceeds the 3072px / 8388608-pixel safety limit."));
        }
        try {
            // The callback returns a null image, which `render` reports as an error rather than
            // drawing an empty card.
            PQrCardRenderer::render(itemOf(tables(1).first()), optionsWith(templateDesign(QStringLiteral("classic-safe"))),
                                    300, std::nullopt, [](const PQrMatrix &, const PQrDecoration &, int) { return QImage(); });
            QFAIL("no error");
        } catch (const PStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Designed QR image rendering produced no PNG bytes."));
        }
    }

    void designedCardDrawsItsColoursAndLogo()
    {
        // The smooth-brand design frame is 90 mm wide, which the width check below relies on.
        const PQrCodeDesign design = templateDesign(QStringLiteral("smooth-brand")); // logo scale 0.18
        const PQrCardRenderer::Plan plan = planOf(optionsWith(design), 300);
        const PQrRenderedCard card = renderOf(optionsWith(design), 300, itemOf(tables(1).first()), logoImage());
        QCOMPARE(card.image.size(), plan.size);
        QVERIFY(card.designed);
        QCOMPARE(card.widthMm, 90.0);
        // Card background inside the padding, the logo in the code's centre.
        QCOMPARE(card.image.pixel(30, plan.size.height() / 2), QColor::fromRgba(0xFFF7FAFFu).rgb());
        // The logo is drawn over the code's centre, so that pixel takes the loaded logo's colour.
        QCOMPARE(card.image.pixel(plan.code.center()), QColor(0xFF, 0xD7, 0x00).rgb());
        // Without a loaded logo the centre holds modules or background, not the logo.
        const PQrRenderedCard plain = renderOf(optionsWith(design), 300);
        QVERIFY(plain.image.pixel(plan.code.center()) != QColor(0xFF, 0xD7, 0x00).rgb());
        // With a logo covering modules, the card still decodes because designed cards use level H.
        QCOMPARE(PQrDecode::decode(card.image).ecLevel, QStringLiteral("H"));
    }

    // Every shape, both density limits, every preset brush, without and with the largest logo, at
    // the smallest size a card is exported at (a 35 mm code at 220 dpi), reads back to the link.
    void everyStyleScansBackAtTheSmallestSize_data()
    {
        QTest::addColumn<PQrShapeKind>("shape");
        QTest::addColumn<double>("density");
        QTest::addColumn<PQrBrush>("brush");
        QTest::addColumn<double>("logoScale");
        // 4 brushes × 4 shapes × 2 densities × 2 logo scales give 64 rows; the gradients test that
        // colour changes across the code do not break scanning.
        const QList<QPair<const char *, PQrBrush>> brushes = {
            {"black", PQrBrush::solid(0xFF000000u)},
            {"brand", PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u})},
            {"bistro", PQrBrush::solid(0xFF7C2D12u)},
            {"fresh", PQrBrush::linearGradient({0xFF047857u, 0xFFF59E0Bu})},
        };
        const QList<QPair<const char *, PQrShapeKind>> shapes = {
            {"smooth", PQrShapeKind::smooth},
            {"squares", PQrShapeKind::squares},
            {"dots", PQrShapeKind::dots},
            {"mixed", PQrShapeKind::custom},
        };
        for (const auto &[shapeName, shape] : shapes) {
            for (const double density : {0.5, 1.0}) {
                for (const auto &[brushName, brush] : brushes) {
                    for (const double logo : {0.0, 0.25})
                        QTest::addRow("%s %.1f %s logo %.2f", shapeName, density, brushName, logo)
                            << shape << density << brush << logo;
                }
            }
        }
    }

    void everyStyleScansBackAtTheSmallestSize()
    {
        QFETCH(PQrShapeKind, shape);
        QFETCH(double, density);
        QFETCH(PQrBrush, brush);
        QFETCH(double, logoScale);
        const PQrCodeDesign base = templateDesign(QStringLiteral("classic-safe"));
        const PQrCodeDesign design = base.copyWith(
            {.qrSizeMm = 35.0,
             .qrStyle = base.qrStyle().copyWith(
                 {.shape = shape, .moduleDensity = density, .foreground = brush, .logoScale = logoScale})});
        const QList<TableModel> tableList = tables(3);
        const PQrCodeExportItem item = itemOf(tableList.at(2));
        // Using the third of three tables checks that the decoded link belongs to that item, not
        // to the first table.
        const PQrRenderedCard card = renderOf(optionsWith(design), 220, item, logoImage());
        // A 35 mm code at 220 dpi is 35 / 25.4 × 220 ≈ 303 px, confirming that each row runs at
        // the smallest size.
        QCOMPARE(planOf(optionsWith(design), 220, item).code.width(), 303);
        const PDecodedQr decoded = PQrDecode::decode(card.image);
        QVERIFY2(decoded.valid, "the card does not scan");
        QCOMPARE(decoded.text, tableList.at(2).qrUrl(guestBase()));
        QCOMPARE(decoded.ecLevel, QStringLiteral("H"));
    }
};

// Runs the Qt test class through the project's own test main, after which moc output for the
// `Q_OBJECT` class is included.
P_TEST_MAIN(TestQrCardRenderer)
#include "test_qr_card_renderer.moc"
