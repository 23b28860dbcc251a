#include "app/ui/widgets/app_logo.h"
#include "support/test_main.h"

#include <QFile>
#include <QTest>

class TestAppLogo : public QObject
{
    Q_OBJECT

private slots:
    void iconIsBundled()
    {
        QVERIFY(QFile::exists(QString::fromLatin1(PAppLogo::iconResource)));
        QCOMPARE(QString::fromLatin1(PAppLogo::iconResource), QStringLiteral(":/assets/app/app_icon.png"));
        QVERIFY(!QPixmap(QString::fromLatin1(PAppLogo::iconResource)).isNull());
    }

    void sizesAndCorners_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("radius");
        QTest::newRow("app bar") << 32 << 8;
        QTest::newRow("app bar with back") << 28 << 8;
        QTest::newRow("48") << 48 << 12;
        QTest::newRow("72") << 72 << 18;
        QTest::newRow("96") << 96 << 20;
    }

    void sizesAndCorners()
    {
        QFETCH(int, size);
        QFETCH(int, radius);
        PAppLogo logo(size, radius);
        QCOMPARE(logo.size(), QSize(size, size));
        QCOMPARE(logo.sizeHint(), QSize(size, size));
        const QImage image = logo.rendered().toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The corner is cut away, the centre and the middle of each edge are drawn.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(size - 1, size - 1).alpha(), 0);
        QCOMPARE(image.pixelColor(size / 2, size / 2).alpha(), 255);
        QCOMPARE(image.pixelColor(size / 2, 0).alpha(), 255);
        QCOMPARE(image.pixelColor(0, size / 2).alpha(), 255);
    }

    void squareCornersWithoutRadius()
    {
        PAppLogo logo(40, 0);
        const QImage image = logo.rendered().toImage();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 255);
    }

    void paintsOnScreen()
    {
        PAppLogo logo(48, 12);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        const QImage shot = logo.grab().toImage();
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 4);
        QVERIFY(centre.alpha() == 255);
    }
};

P_TEST_MAIN(TestAppLogo)
#include "test_app_logo.moc"
