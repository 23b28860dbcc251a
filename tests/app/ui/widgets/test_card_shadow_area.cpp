#include "app/ui/widgets/framed_panels.h"
#include "support/test_main.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Collects what a widget is asked to paint.
class PaintedRegion : public QObject
{
public:
    QRegion region;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestCardShadowArea : public QObject
{
    Q_OBJECT

private slots:
    // When the card moves (here with the widget that holds it, as when a window crosses from the
    // narrow to the wide layout), the page paints the shadow's old place again, so no piece of the
    // old shadow stays beside the card; the same when the card shrinks or hides.
    void theShadowsOldPlaceIsPaintedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("holder moves") << u"move"_s;
        QTest::newRow("card shrinks") << u"shrink"_s;
        QTest::newRow("card hides") << u"hide"_s;
    }
    void theShadowsOldPlaceIsPaintedAgain()
    {
        QFETCH(QString, change);
        PCardShadowArea area(24);
        auto *row = new QHBoxLayout(&area);
        row->setContentsMargins(400, 40, 40, 40);
        auto *holder = new QWidget;
        holder->setFixedSize(300, 200);
        auto *card = new PCardPanel(24, holder);
        card->setGeometry(0, 0, 300, 200);
        row->addWidget(holder, 0, Qt::AlignLeft | Qt::AlignTop);
        area.setShadowed(card);
        area.resize(800, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The shadow reaches 16 px past the card's sides and 24 px below it.
        const QRect oldShadow = QRect(holder->mapTo(&area, QPoint(0, 0)), card->size()).adjusted(-16, -8, 16, 24);

        PaintedRegion painted;
        area.installEventFilter(&painted);
        if (change == u"move"_s)
            row->setContentsMargins(40, 40, 40, 40);
        else if (change == u"shrink"_s)
            card->setGeometry(0, 0, 200, 100);
        else
            card->hide();
        const auto unpainted = [&] { return QRegion(oldShadow).subtracted(painted.region).boundingRect(); };
        QTRY_COMPARE(unpainted(), QRect());
    }
};

P_TEST_MAIN(TestCardShadowArea)

#include "test_card_shadow_area.moc"
