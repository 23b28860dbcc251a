#include "app/ui/design/app_icons.h"
#include "support/test_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

using Kind = PAppIcons::Kind;

constexpr Kind lastKind = Kind::Warning;

QList<Kind> allKinds()
{
    QList<Kind> kinds;
    for (int i = 0; i <= static_cast<int>(lastKind); ++i)
        kinds.append(static_cast<Kind>(i));
    return kinds;
}

// The alpha of the most opaque pixel in the image.
int maxAlpha(const QImage &image)
{
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            alpha = qMax(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

} // namespace

Q_DECLARE_METATYPE(PAppIcons::Kind)

class TestAppIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyKindDrawsInItsColour_data()
    {
        QTest::addColumn<Kind>("kind");
        for (const Kind kind : allKinds())
            QTest::addRow("%d", static_cast<int>(kind)) << kind;
    }

    void everyKindDrawsInItsColour()
    {
        QFETCH(Kind, kind);
        const QColor color(200, 40, 10);
        const QImage image = PAppIcons::pixmap(kind, 24, color).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(24, 24));
        QVERIFY(maxAlpha(image) > 200);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Opaque pixels carry the colour (give or take rounding where strokes overlap).
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QVERIFY(qAbs(pixel.red() - color.red()) <= 2);
                    QVERIFY(qAbs(pixel.green() - color.green()) <= 2);
                    QVERIFY(qAbs(pixel.blue() - color.blue()) <= 2);
                }
            }
    }

    // Each kind has a drawing of its own.
    void kindsDiffer()
    {
        QHash<QByteArray, int> seen;
        for (const Kind kind : allKinds()) {
            const QImage image = PAppIcons::pixmap(kind, 48, Qt::black).toImage();
            const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
            QVERIFY2(!seen.contains(bytes), qPrintable(QStringLiteral("kind %1 draws like kind %2")
                                                           .arg(static_cast<int>(kind))
                                                           .arg(seen.value(bytes))));
            seen.insert(bytes, static_cast<int>(kind));
        }
    }

    void pixmapFollowsThePixelRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("device");
        QTest::addColumn<qreal>("expectedRatio");
        QTest::newRow("1x") << 1.0 << QSize(18, 18) << 1.0;
        QTest::newRow("2x") << 2.0 << QSize(36, 36) << 2.0;
        QTest::newRow("1.25x") << 1.25 << QSize(23, 23) << 1.25;
        QTest::newRow("no ratio") << 0.0 << QSize(18, 18) << 1.0;
    }

    void pixmapFollowsThePixelRatio()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, device);
        QFETCH(qreal, expectedRatio);
        const QPixmap pixmap = PAppIcons::pixmap(Kind::Bell, 18, Qt::black, ratio);
        QCOMPARE(pixmap.size(), device);
        QCOMPARE(pixmap.devicePixelRatio(), expectedRatio);
    }

    // Buttons show the icon at 38 % of its colour while disabled.
    void iconHasDisabledStateAtReducedOpacity()
    {
        // A person's strokes do not overlap, so no pixel is painted twice.
        const QIcon icon = PAppIcons::icon(Kind::Person, 24, QColor(0, 0, 255));
        const QImage normal = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
        QCOMPARE(maxAlpha(normal), 255);
        QCOMPARE(maxAlpha(disabled), 97);
    }

    // Painting scales the icon into the target and leaves the painter as it was.
    void paintDrawsIntoTheTarget()
    {
        QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setPen(QPen(Qt::green, 3));
        const QTransform before = painter.transform();
        PAppIcons::paint(painter, Kind::Add, QRectF(30, 30, 24, 24), Qt::red);
        QCOMPARE(painter.transform(), before);
        QCOMPARE(painter.pen().color(), QColor(Qt::green));
        painter.end();
        QCOMPARE(maxAlpha(canvas.copy(0, 0, 30, 60)), 0);
        QCOMPARE(maxAlpha(canvas.copy(0, 0, 60, 30)), 0);
        const QColor centre = canvas.pixelColor(42, 42);
        QVERIFY(centre.alpha() > 240);
        QCOMPARE(centre.rgb(), QColor(Qt::red).rgb());
    }

    // The filled check's mark is a hole in the disc: painted over a surface, the surface shows
    // through it (nothing is erased).
    void filledCheckShowsWhatLiesUnder()
    {
        QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        PAppIcons::paint(painter, Kind::CheckCircleFilled, QRectF(0, 0, 48, 48), Qt::red);
        painter.end();
        // On the mark's corner, and on the disc away from the mark.
        QCOMPARE(canvas.pixelColor(21, 30), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(24, 8), QColor(Qt::red));
    }
};

P_TEST_MAIN(TestAppIcons)
#include "test_app_icons.moc"
