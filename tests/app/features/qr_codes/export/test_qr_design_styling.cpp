/*
 * Checks how PQrDesignStyling turns a stored QR style into what the renderer and designer use:
 * module shapes, paints made from brushes, the decoration with its background, quiet zone and
 * logo, and the scan warnings. Each case starts from the classic-safe template and changes only
 * the style fields under test through withStyle, so any difference in output comes from those
 * fields. The template rows check the warnings each bundled template raises. The table-driven
 * warnings test compares the warning names in order and also checks whether the warning list is
 * empty.
 */
#include "app/features/qr_codes/export/qr_design_styling.h"
#include "support/test_main.h"
#include "tests/app/features/qr_codes/export/qr_export_test_support.h"

#include <QTest>

using namespace PQrExportTest;

namespace {

// Applies only the given style changes to the classic-safe template; copyWith keeps every other
// design and style field of the template.
PQrCodeDesign withStyle(const PQrStyle::Changes &changes)
{
    const PQrCodeDesign base = templateDesign(QStringLiteral("classic-safe"));
    return base.copyWith({.qrStyle = base.qrStyle().copyWith(changes)});
}

// Maps the scan warnings to their string names, so a whole list, order included, can be checked in
// one QCOMPARE.
QStringList warningNames(const PQrCodeDesign &design)
{
    QStringList names;
    for (const PQrScanWarning &warning : PQrDesignStyling::scanWarnings(design))
        names.append(toString(warning.code));
    return names;
}

} // namespace

// How a design's style becomes the renderer's decoration, and the designer's scan warnings.
class TestQrDesignStyling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapes()
    {
        // One density is shared so that each shape's expected symbol can be built from the same
        // value.
        const double d = 0.7;
        const PQrShape squares = PQrDesignStyling::shapeFor(withStyle({.shape = PQrShapeKind::squares, .moduleDensity = d}).qrStyle());
        // The squares shape has no finder or timing symbol of its own and draws alignment patterns
        // as square rings.
        QCOMPARE(squares.base, PQrSymbol::squares(d, true, 0));
        QVERIFY(!squares.finder && !squares.timing);
        QCOMPARE(squares.alignment, PQrAlignmentStyle::squareRing);

        const PQrShape smooth = PQrDesignStyling::shapeFor(withStyle({.shape = PQrShapeKind::smooth, .moduleDensity = d}).qrStyle());
        // Smooth ignores the density: the expected symbol is built with 1.0 even though 0.7 was
        // set.
        QCOMPARE(smooth, PQrShape::of(PQrSymbol::smooth(1.0)));

        const PQrShape dots = PQrDesignStyling::shapeFor(withStyle({.shape = PQrShapeKind::dots, .moduleDensity = d}).qrStyle());
        QCOMPARE(dots, PQrShape::of(PQrSymbol::dots(d, true)));

        // The custom kind mixes symbols: squares with the second argument false, smooth finders,
        // and dots for timing and alignment.
        const PQrShape mixed = PQrDesignStyling::shapeFor(withStyle({.shape = PQrShapeKind::custom, .moduleDensity = d}).qrStyle());
        QCOMPARE(mixed.base, PQrSymbol::squares(d, false, 0));
        QCOMPARE(mixed.finder, std::optional<PQrSymbol>(PQrSymbol::smooth(1.0)));
        QCOMPARE(mixed.timing, std::optional<PQrSymbol>(PQrSymbol::dots(d, true)));
        QCOMPARE(mixed.alignment, PQrAlignmentStyle::symbol);
        QCOMPARE(mixed.alignmentSymbol, PQrSymbol::dots(d, true));
    }

    void brushes()
    {
        // The start and end points lie outside the unit square, and the paint keeps them as given.
        const PQrBrush gradient = PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u, 0xFF047857u}, {-1, 0}, {0.5, 1});
        const PQrPaint paint = PQrDesignStyling::paintFor(gradient);
        QVERIFY(paint.isGradient());
        QCOMPARE(paint.gradientColors, (QList<QColor>{QColor::fromRgba(0xFF155EEFu), QColor::fromRgba(0xFF0EA5E9u),
                                                      QColor::fromRgba(0xFF047857u)}));
        QCOMPARE(paint.begin, QPointF(-1, 0));
        QCOMPARE(paint.end, QPointF(0.5, 1));
        // Evenly spaced stops over the code.
        const QBrush brush = paint.brushFor(QRectF(0, 0, 100, 100));
        const QGradientStops stops = brush.gradient()->stops();
        QCOMPARE(stops.size(), 3);
        // Three evenly spaced stops put the middle one at 0.5.
        QCOMPARE(stops.at(1).first, 0.5);

        // A solid brush maps directly to a solid paint of the same colour.
        QCOMPARE(PQrDesignStyling::paintFor(PQrBrush::solid(0xFF7C2D12u)), PQrPaint::solid(QColor::fromRgba(0xFF7C2D12u)));

        // A gradient with one colour draws in its own colour but is judged by the gradient colour.
        const PQrBrush single(PQrBrushKind::linearGradient, 0xFF000000u, {0xFFFFFF00u}, PQrAlignment::topLeft(),
                              PQrAlignment::bottomRight());
        QCOMPARE(PQrDesignStyling::paintFor(single), PQrPaint::solid(Qt::black));
        QCOMPARE(PQrDesignStyling::contrastColors(single), QList<QColor>{QColor(Qt::yellow)});
        // For a solid brush, the colour judged for contrast is the solid colour itself.
        QCOMPARE(PQrDesignStyling::contrastColors(PQrBrush::solid(0xFF7C2D12u)),
                 QList<QColor>{QColor::fromRgba(0xFF7C2D12u)});
    }

    void decoration()
    {
        const PQrCodeDesign design = withStyle({.backgroundColor = 0xFFFFF7EDu, .logoScale = 0.18});
        PQrDecoration decoration = PQrDesignStyling::decorationFor(design, logoImage());
        QCOMPARE(decoration.background, QColor::fromRgba(0xFFFFF7EDu));
        QCOMPARE(decoration.quietZoneModules, 4);
        QVERIFY(decoration.image);
        QCOMPARE(decoration.image->scale, 0.18);
        // The image is passed on at its own size; only the scale field carries the 0.18.
        QCOMPARE(decoration.image->image.size(), QSize(160, 100));

        // Small logos are drawn at 8 %, large ones at most 25 %.
        QCOMPARE(PQrDesignStyling::decorationFor(withStyle({.logoScale = 0.05}), logoImage()).image->scale, 0.08);
        // 0.05 is raised to the 0.08 floor, and 0.4 is lowered to the 0.25 cap.
        QCOMPARE(PQrDesignStyling::decorationFor(withStyle({.logoScale = 0.4}), logoImage()).image->scale, 0.25);
        // Scale 0: no logo even when an image is given; no image: no logo at any scale.
        QVERIFY(!PQrDesignStyling::decorationFor(withStyle({.logoScale = 0.0}), logoImage()).image);
        QVERIFY(!PQrDesignStyling::decorationFor(withStyle({.logoScale = 0.2}), std::nullopt).image);
        // A null QImage counts as no image, just like an empty optional.
        QVERIFY(!PQrDesignStyling::decorationFor(withStyle({.logoScale = 0.2}), QImage()).image);
    }

    void templateWarnings_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QStringList>("warnings");
        // An empty list means the template is expected to raise no warning at all.
        QTest::newRow("classic-safe") << QStringLiteral("classic-safe") << QStringList{};
        // Its lighter gradient colour reaches only about 2.65 against the soft blue.
        QTest::newRow("smooth-brand") << QStringLiteral("smooth-brand")
                                      << QStringList{QStringLiteral("PQrScanWarningCode.lowContrast")};
        QTest::newRow("dots-bistro") << QStringLiteral("dots-bistro") << QStringList{};
        QTest::newRow("elegant-table-tent") << QStringLiteral("elegant-table-tent") << QStringList{};
        QTest::newRow("minimal-sticker") << QStringLiteral("minimal-sticker") << QStringList{};
    }

    void templateWarnings()
    {
        QFETCH(QString, templateId);
        QFETCH(QStringList, warnings);
        // The template design is checked as stored, with no withStyle changes.
        QCOMPARE(warningNames(templateDesign(templateId)), warnings);
    }

    void warnings_data()
    {
        QTest::addColumn<double>("logoScale");
        QTest::addColumn<PQrBrush>("brush");
        QTest::addColumn<QStringList>("warnings");
        // Names as toString gives them: the enum type name, a dot, then the code.
        const QString logo = QStringLiteral("PQrScanWarningCode.logoTooLarge");
        const QString contrast = QStringLiteral("PQrScanWarningCode.lowContrast");
        // No warning at 0.20 but one at 0.21, so the logo limit lies between them.
        QTest::newRow("black, logo at 20 %") << 0.20 << PQrBrush::solid(0xFF000000u) << QStringList{};
        // The logo warning follows the scale alone, with or without a logo link.
        QTest::newRow("black, logo at 21 %") << 0.21 << PQrBrush::solid(0xFF000000u) << QStringList{logo};
        // Scale 0 means no logo, so only the contrast of the solid foreground is judged.
        QTest::newRow("#999999") << 0.0 << PQrBrush::solid(0xFF999999u) << QStringList{contrast};
        // The first gradient colour alone passes in the 0.20 row, yet the gradient raises
        // lowContrast; logoTooLarge at 0.25 is listed first.
        QTest::newRow("both, logo first") << 0.25 << PQrBrush::linearGradient({0xFF000000u, 0xFFCCCCCCu})
                                          << QStringList{logo, contrast};
    }

    void warnings()
    {
        QFETCH(double, logoScale);
        QFETCH(PQrBrush, brush);
        QFETCH(QStringList, warnings);
        // The foreground brush comes from the data row; the background stays the template's.
        QCOMPARE(warningNames(withStyle({.foreground = brush, .logoScale = logoScale})), warnings);
        // Checked again through scanWarnings itself, so an empty list means there are no warnings
        // at all.
        QCOMPARE(PQrDesignStyling::scanWarnings(withStyle({.foreground = brush, .logoScale = logoScale})).isEmpty(),
                 warnings.isEmpty());
    }
};

P_TEST_MAIN(TestQrDesignStyling)
#include "test_qr_design_styling.moc"
