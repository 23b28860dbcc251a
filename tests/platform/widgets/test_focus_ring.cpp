#include "platform/widgets/focus_ring.h"
#include "support/test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>

// The one ring that marks the keyboard's place: its width, its colour and where it lies, painted
// for a control that draws its own and as a widget around one that draws none.
class TestFocusRing : public QObject
{
    Q_OBJECT

    static QImage painted(const QRectF &outer, qreal radius, const QColor &color)
    {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QWidget control;
        PFocusRing::paint(painter, &control, outer, radius, color);
        return image;
    }

private slots:
    // Inside its outer edge, two pixels wide, opaque: a colour with alpha is drawn whole.
    void paintsTwoPixelsInsideTheEdge()
    {
        QColor faint(0x11, 0x52, 0xD4);
        faint.setAlphaF(0.3);
        const QImage image = painted(QRectF(10, 10, 40, 20), 0, faint);
        const QRgb ring = qRgb(0x11, 0x52, 0xD4);
        QCOMPARE(image.pixel(30, 10), ring);
        QCOMPARE(image.pixel(30, 11), ring);
        QCOMPARE(image.pixel(30, 12), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(30, 9), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(10, 20), ring);
        QCOMPARE(image.pixel(49, 20), ring);
        QCOMPARE(image.pixel(30, 29), ring);
    }

    // Without a colour, the control's highlight (the theme's primary colour).
    void takesTheHighlightOfTheControl()
    {
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QWidget control;
        QPalette palette = control.palette();
        palette.setColor(QPalette::Highlight, QColor(0xAA, 0x11, 0x22));
        control.setPalette(palette);
        QPainter painter(&image);
        PFocusRing::paint(painter, &control, QRectF(image.rect()), 10);
        painter.end();
        QCOMPARE(image.pixel(20, 0), qRgb(0xAA, 0x11, 0x22));
    }

    // Over a fill close to the highlight, the ring takes the colour of the text written there.
    void standsOutFromWhatItSurrounds()
    {
        QWidget control;
        QPalette palette = control.palette();
        palette.setColor(QPalette::Highlight, QColor(0x7E, 0xAD, 0xF8));
        control.setPalette(palette);
        QCOMPARE(PFocusRing::colorOver(&control, QColor(0x2C, 0x43, 0x70), Qt::white), QColor(0x7E, 0xAD, 0xF8));
        QCOMPARE(PFocusRing::colorOver(&control, QColor(0xB0, 0xCC, 0xFA), QColor(0x10, 0x20, 0x40)), QColor(0x10, 0x20, 0x40));
    }

    // A part of a rounded row (a segment): the ring keeps the row's round end and closes with a
    // straight side where the part meets the next one.
    void paintsAPartOfARoundedRow()
    {
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QWidget control;
        PFocusRing::paintPart(painter, &control, QRectF(0, 0, 120, 40), 20, QRectF(0, 0, 40, 40), Qt::black);
        painter.end();
        QCOMPARE(image.pixel(30, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(39, 20), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(41, 20), qRgb(255, 255, 255));
        // The round end: the corner of the part's rectangle stays clear.
        QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));
        QVERIFY(qGray(image.pixel(0, 20)) < 16);
    }

    // The widget around a control that draws no ring: shown while the control has the focus,
    // over it and of its size.
    void followsTheControl()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("Before"));
        auto *eye = new QPushButton(QStringLiteral("Show"));
        row->addWidget(before);
        row->addWidget(eye);
        auto *ring = new PFocusRing(eye);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QVERIFY(!ring->isVisible());
        eye->setFocus(Qt::TabFocusReason);
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->geometry(), eye->geometry());
        QVERIFY(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
        delete eye;
        QTRY_VERIFY(window.findChildren<PFocusRing *>().isEmpty());
    }
};

P_TEST_MAIN(TestFocusRing)
#include "test_focus_ring.moc"
