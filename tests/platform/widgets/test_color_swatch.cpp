/*
 * Checks which colour PColorSwatch picks for its check mark over a list of fill colours: the blue
 * one over light fills, white over dark ones and over an empty list. It also checks that selecting
 * the swatch changes what it paints.
 */
#include "platform/widgets/color_swatch.h"
#include "support/test_main.h"

#include <QImage>
#include <QTest>

class TestColorSwatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkColor_data()
    {
        QTest::addColumn<QList<QColor>>("colors");
        QTest::addColumn<QColor>("check");
        // The check colour expected over the light rows.
        const QColor blue(QRgb(0xFF155EEF));
        QTest::newRow("white") << QList<QColor>{Qt::white} << blue;
        QTest::newRow("black") << QList<QColor>{Qt::black} << QColor(Qt::white);
        QTest::newRow("none counts as black") << QList<QColor>{} << QColor(Qt::white);
        QTest::newRow("dark gradient") << QList<QColor>{QColor(0xFF047857), QColor(0xFF7C2D12)} << QColor(Qt::white);
        QTest::newRow("light gradient") << QList<QColor>{QColor(0xFFFFFBEB), QColor(0xFFF0FDF4)} << blue;
    }

    void checkColor()
    {
        QFETCH(QList<QColor>, colors);
        QFETCH(QColor, check);
        QCOMPARE(PColorSwatch::checkColorFor(colors), check);
    }

    void paintsTheCheckOnlyWhenSelected()
    {
        PColorSwatch swatch({Qt::black});
        swatch.resize(22, 22);
        // Both images start transparent and the same size, so any difference comes from the
        // swatch's own painting.
        QImage plain(22, 22, QImage::Format_ARGB32);
        plain.fill(Qt::transparent);
        swatch.render(&plain);
        swatch.setSelected(true);
        QImage checked(22, 22, QImage::Format_ARGB32);
        checked.fill(Qt::transparent);
        swatch.render(&checked);
        QVERIFY(plain != checked);
        // The centre of the unselected render is the swatch's black fill.
        QCOMPARE(QColor(plain.pixel(11, 11)), QColor(Qt::black));
    }
};

P_TEST_MAIN(TestColorSwatch)
#include "test_color_swatch.moc"
