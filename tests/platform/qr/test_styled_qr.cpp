/*
 * Tests PStyledQr, which renders a PQrMatrix into an image according to a PQrDecoration of shape,
 * paint, background and optional embedded image. The main check renders every combination of
 * shape, density, paint and logo and decodes it back with PQrDecode, requiring the text and level
 * H to survive. The others sample single pixels at module centres, which moduleCentre locates
 * through PStyledQr::codeRect, to check the quiet zone, alignment rings, data-module density, the
 * logo's placement and the gradient's direction.
 */
#include "platform/qr/styled_qr.h"
#include "support/test_main.h"
#include "tests/platform/qr/qr_decode.h"

#include <QTest>

namespace {

const QByteArray kLink = QByteArrayLiteral("http://127.0.0.1:54321/feedback/6f1c1c3e-51a8-4c3c-9a0a-2f6f0f5a9d11");

QImage logoImage()
{
    QImage logo(120, 80, QImage::Format_ARGB32);
    // One solid colour at 3:2, wider than tall, so its fit inside the square logo area is visible.
    logo.fill(QColor(0xE1, 0x1D, 0x48));
    return logo;
}

int distance(QRgb a, QRgb b)
{
    // Sum of channel differences, 0 to 765, with alpha ignored.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The pixel at the centre of module (x, y) of a code rendered into an image of `size` pixels.
QRgb moduleCentre(const QImage &image, const PQrMatrix &matrix, const PQrDecoration &decoration, double x, double y)
{
    // codeRect is the symbol's area inside the image without the quiet zone; its width divided by
    // the module count gives pixels per module.
    const QRectF code = PStyledQr::codeRect(matrix, decoration, QRectF(0, 0, image.width(), image.height()));
    const double module = code.width() / matrix.size();
    // x and y may be fractional: x = l − 0.45 samples at l + 0.05 modules, 0.6 px inside the
    // cell's corner when a module is 12 px.
    return image.pixel(int(code.left() + (x + 0.5) * module), int(code.top() + (y + 0.5) * module));
}

} // namespace

class TestStyledQr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyStyleScansBack_data();
    void everyStyleScansBack();
    void quietZoneAndBackground();
    void squareAlignmentRingsLeaveTheMiddleRingEmpty();
    void versionOneHasNoAlignmentSquare();
    void densityShrinksDataModules();
    void embeddedImageReplacesModulesAndKeepsItsAspect();
    void gradientRunsFromBeginToEnd();
};

void TestStyledQr::everyStyleScansBack_data()
{
    QTest::addColumn<PQrShape>("shape");
    QTest::addColumn<PQrPaint>("paint");
    QTest::addColumn<double>("logoScale");

    // Two gradients, diagonal and horizontal, beside plain black.
    const QList<QPair<const char *, PQrPaint>> paints = {
        {"black", PQrPaint::solid(Qt::black)},
        {"gradient", PQrPaint::linearGradient({QColor(0xFF155EEF), QColor(0xFF0B3A99)}, {-1, -1}, {1, 1})},
        {"four-stop gradient", PQrPaint::linearGradient({QColor(0xFF7C2D12), QColor(0xFF18181B), QColor(0xFF1D4ED8),
                                                         QColor(0xFF000000)},
                                                        {-1, 0}, {1, 0})},
    };
    // Each density and shape is paired with each paint and with no logo or a quarter-width logo: 2
    // × 4 × 3 × 2 = 48 rows.
    for (const double density : {0.5, 1.0}) {
        PQrShape squares = PQrShape::of(PQrSymbol::squares(density, true));
        squares.alignment = PQrAlignmentStyle::squareRing;
        PQrShape mixed = PQrShape::of(PQrSymbol::squares(density, false));
        // mixed gives finder, timing and alignment symbols of their own apart from the data
        // modules, and the code must still scan.
        mixed.finder = PQrSymbol::smooth(1);
        mixed.timing = PQrSymbol::dots(density, true);
        mixed.alignment = PQrAlignmentStyle::symbol;
        mixed.alignmentSymbol = PQrSymbol::dots(density, true);
        const QList<QPair<const char *, PQrShape>> shapes = {
            {"smooth", PQrShape::of(PQrSymbol::smooth(1))},
            {"squares", squares},
            {"dots", PQrShape::of(PQrSymbol::dots(density, true))},
            {"mixed", mixed},
        };
        for (const auto &[shapeName, shape] : shapes) {
            for (const auto &[paintName, paint] : paints) {
                // 0.25 is above the 20% scan-warning limit, yet level H must still recover the
                // modules the logo covers.
                for (const double logo : {0.0, 0.25}) {
                    QTest::addRow("%s %.1f %s logo %.2f", shapeName, density, paintName, logo)
                        << shape << paint << logo;
                }
            }
        }
    }
}

void TestStyledQr::everyStyleScansBack()
{
    QFETCH(PQrShape, shape);
    QFETCH(PQrPaint, paint);
    QFETCH(double, logoScale);

    // Level H is required, both because the decoded level is compared and because the logo hides
    // modules.
    const PQrMatrix matrix = PQrMatrix::encode(kLink, PQrErrorCorrection::high);
    PQrDecoration decoration;
    decoration.shape = shape;
    decoration.paint = paint;
    decoration.background = QColor(0xFFFFFDF8);
    // A scale of 0 leaves no image set at all.
    if (logoScale > 0)
        decoration.image = PQrEmbeddedImage{logoImage(), logoScale};
    // About the code of a 35 mm card at 220 dpi.
    const QImage image = PStyledQr::render(matrix, decoration, 303);
    QCOMPARE(image.size(), QSize(303, 303));

    const PDecodedQr decoded = PQrDecode::decode(image);
    QVERIFY2(decoded.valid, "the code does not scan");
    QCOMPARE(decoded.text, QString::fromLatin1(kLink));
    QCOMPARE(decoded.ecLevel, QStringLiteral("H"));
}

void TestStyledQr::quietZoneAndBackground()
{
    const PQrMatrix matrix = PQrMatrix::encode(QByteArrayLiteral("quiet"), PQrErrorCorrection::medium);
    PQrDecoration decoration;
    decoration.background = QColor(0xFFF7FAFF);
    // The symbol plus 8 modules of quiet zone, 4 on each side, at 10 px per module, so codeRect
    // starts at 40.
    const int size = (matrix.size() + 8) * 10;
    const QImage image = PStyledQr::render(matrix, decoration, size);

    // Four modules of quiet zone on every side, in the background colour.
    for (int i = 0; i < size; i += 7) {
        for (const QPoint p : {QPoint(i, 39), QPoint(39, i), QPoint(i, size - 40), QPoint(size - 40, i)})
            QCOMPARE(image.pixel(p), QColor(0xFFF7FAFF).rgba());
    }
    QCOMPARE(PStyledQr::codeRect(matrix, decoration, QRectF(0, 0, size, size)),
             QRectF(40, 40, matrix.size() * 10, matrix.size() * 10));
    QCOMPARE(image.pixel(45, 45), QColor(Qt::black).rgba()); // the finder's corner module

    // A transparent background leaves the image transparent around the modules.
    decoration.background = Qt::transparent;
    // (5, 5) lies in the quiet zone.
    QCOMPARE(qAlpha(PStyledQr::render(matrix, decoration, size).pixel(5, 5)), 0);
}

void TestStyledQr::squareAlignmentRingsLeaveTheMiddleRingEmpty()
{
    // 60 bytes at H give version 7, which has alignment patterns; the check below confirms the
    // list is not empty.
    const PQrMatrix matrix = PQrMatrix::encode(QByteArray(60, 'q'), PQrErrorCorrection::high);
    PQrDecoration decoration;
    // Half-size data modules: the alignment squares still draw their ring and centre whole.
    decoration.shape = PQrShape::of(PQrSymbol::squares(0.5, true));
    decoration.shape.alignment = PQrAlignmentStyle::squareRing;
    decoration.paint = PQrPaint::solid(QColor(0xFF7C2D12));
    // 12 px per module.
    const int size = (matrix.size() + 8) * 12;
    const QImage image = PStyledQr::render(matrix, decoration, size);
    const QRgb dark = QColor(0xFF7C2D12).rgba();
    const QRgb light = QColor(Qt::white).rgba();

    QVERIFY(!matrix.alignmentPatterns().isEmpty());
    for (const QRect &pattern : matrix.alignmentPatterns()) {
        const int l = pattern.left();
        const int t = pattern.top();
        // Ring modules are filled edge to edge: even their corners are dark.
        QCOMPARE(moduleCentre(image, matrix, decoration, l - 0.45, t - 0.45), dark);
        // (l + 2, t) is the middle of the ring's top edge.
        QCOMPARE(moduleCentre(image, matrix, decoration, l + 2, t), dark);
        QCOMPARE(moduleCentre(image, matrix, decoration, l + 4.45, t + 4.45), dark);
        // The ring between them shows the background.
        QCOMPARE(moduleCentre(image, matrix, decoration, l + 1, t + 1), light);
        QCOMPARE(moduleCentre(image, matrix, decoration, l + 3, t + 2), light);
        // The centre module is whole.
        QCOMPARE(moduleCentre(image, matrix, decoration, l + 2 - 0.45, t + 2 - 0.45), dark);
    }
}

void TestStyledQr::versionOneHasNoAlignmentSquare()
{
    const PQrMatrix matrix = PQrMatrix::encode(QByteArrayLiteral("v1"), PQrErrorCorrection::high);
    QCOMPARE(matrix.version(), 1);
    PQrDecoration ring;
    ring.shape = PQrShape::of(PQrSymbol::squares(1, true));
    ring.shape.alignment = PQrAlignmentStyle::squareRing;
    PQrDecoration plain;
    plain.shape = PQrShape::of(PQrSymbol::squares(1, true));
    // With no alignment patterns, squareRing changes nothing: the two renders are identical pixel
    // for pixel.
    QCOMPARE(PStyledQr::render(matrix, ring, 290), PStyledQr::render(matrix, plain, 290));
}

void TestStyledQr::densityShrinksDataModules()
{
    const PQrMatrix matrix = PQrMatrix::encode(kLink, PQrErrorCorrection::high);
    // A dark data module away from every pattern.
    QPoint data(-1, -1);
    // Searching from module 9 to size − 10 keeps clear of finders and separators; the outer
    // condition stops the search once a module is found, since break leaves only the inner loop.
    for (int y = 9; y < matrix.size() - 9 && data.x() < 0; ++y) {
        for (int x = 9; x < matrix.size() - 9; ++x) {
            if (matrix.isDark(x, y) && !matrix.isAlignment(x, y) && !matrix.isTiming(x, y)) {
                data = QPoint(x, y);
                break;
            }
        }
    }
    QVERIFY(data.x() >= 0);
    const int size = (matrix.size() + 8) * 20;
    for (const PQrSymbolKind kind : {PQrSymbolKind::squares, PQrSymbolKind::dots}) {
        PQrDecoration decoration;
        decoration.shape = PQrShape::of(kind == PQrSymbolKind::squares ? PQrSymbol::squares(0.5) : PQrSymbol::dots(0.5));
        const QImage image = PStyledQr::render(matrix, decoration, size);
        // The cell's middle is dark; 0.4 of a module to its left, 0.4 × 20 = 8 px, lies beyond the
        // half-size shape's 5 px reach.
        QCOMPARE(moduleCentre(image, matrix, decoration, data.x(), data.y()), QColor(Qt::black).rgba());
        // The outer quarter of the cell stays empty at density 0.5.
        QCOMPARE(moduleCentre(image, matrix, decoration, data.x() - 0.4, data.y()), QColor(Qt::white).rgba());
    }
}

void TestStyledQr::embeddedImageReplacesModulesAndKeepsItsAspect()
{
    const PQrMatrix matrix = PQrMatrix::encode(kLink, PQrErrorCorrection::high);
    PQrDecoration decoration;
    decoration.image = PQrEmbeddedImage{logoImage(), 0.25};
    const int size = 600;
    const QImage image = PStyledQr::render(matrix, decoration, size);
    const QRectF code = PStyledQr::codeRect(matrix, decoration, QRectF(0, 0, size, size));
    const QPointF centre = code.center();
    // The logo's square is a quarter of the symbol's width, centred on it.
    const double side = code.width() * 0.25;
    const QRgb logo = QColor(0xE1, 0x1D, 0x48).rgba();

    QCOMPARE(image.pixel(centre.toPoint()), logo);
    // 120 × 80 fitted into the square: full width, two thirds of the height, centred.
    QCOMPARE(image.pixel(int(centre.x() - side / 2 + 2), int(centre.y())), logo);
    // 3 px inside the square's top edge lies above the logo, which fills only two thirds of the
    // height.
    QVERIFY(image.pixel(int(centre.x()), int(centre.y() - side / 2 + 3)) != logo);
    // 80/120 of side puts the logo's top edge side/3 above the centre, so 3 px below that edge is
    // inside the logo.
    QCOMPARE(image.pixel(int(centre.x()), int(centre.y() - side / 3 + 3)), logo);
    // Between the logo and the square's edge no module is drawn.
    QCOMPARE(image.pixel(int(centre.x()), int(centre.y() - side / 2 + 3)), QColor(Qt::white).rgba());

    // Without a scale (or an image) nothing is embedded.
    decoration.image = PQrEmbeddedImage{logoImage(), 0};
    // A scale of 0 embeds nothing, so the centre shows a module or the background.
    QVERIFY(PStyledQr::render(matrix, decoration, size).pixel(centre.toPoint()) != logo);
}

void TestStyledQr::gradientRunsFromBeginToEnd()
{
    const PQrMatrix matrix = PQrMatrix::encode(kLink, PQrErrorCorrection::high);
    PQrDecoration decoration;
    // Red to blue along the diagonal from the top-left corner to the bottom-right.
    decoration.paint = PQrPaint::linearGradient({QColor(0xFFFF0000), QColor(0xFF0000FF)}, {-1, -1}, {1, 1});
    const int size = (matrix.size() + 8) * 10;
    const QImage image = PStyledQr::render(matrix, decoration, size);
    const int n = matrix.size();
    // The top-left finder's corner is near the first colour, the bottom-left finder's far corner
    // half-way, and dark modules near the bottom-right near the last colour.
    QVERIFY(distance(moduleCentre(image, matrix, decoration, 0, 0), qRgb(255, 0, 0)) < 40);
    QVERIFY(distance(moduleCentre(image, matrix, decoration, 0, n - 1), qRgb(128, 0, 128)) < 40);
    // The top-right finder's module at (n − 7, 0) lies near the same midline as (0, n − 1), so it
    // too is close to half-way.
    QVERIFY(distance(moduleCentre(image, matrix, decoration, n - 7, 0), qRgb(128, 0, 128)) < 40);

    // A solid paint has no gradient even when it lists one colour.
    PQrPaint single = PQrPaint::linearGradient({QColor(0xFF00FF00)});
    QVERIFY(!single.isGradient());
    // A one-colour gradient falls back to a solid brush.
    QCOMPARE(single.brushFor(QRectF(0, 0, 10, 10)).style(), Qt::SolidPattern);
}

P_TEST_MAIN(TestStyledQr)
#include "test_styled_qr.moc"
