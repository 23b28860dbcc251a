#include "app/ui/widgets/branded_app_bar.h"
#include "support/test_container.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The narrow pages' app bar.
class TestBrandedAppBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PTestContainer::design()->apply(false); }

    // The actions may grow after the bar was laid out (the restaurant switcher appears once the
    // restaurants have loaded): the title is cut again to the room it has left, its ellipsis shown.
    void titleFollowsTheRoomTheActionsLeave()
    {
        PTestContainer app;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *action = new QWidget;
        action->setFixedSize(40, 32);
        PBrandedAppBarOptions options;
        options.actions = {action};
        options.showRestaurantSwitcher = false;
        auto *bar = new PBrandedAppBar(app.get(), u"Feedback-Details"_s, options, &window);
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *title = bar->findChild<QLabel *>(u"brandedAppBarTitle"_s);
        QVERIFY(title);
        QTRY_COMPARE(title->text(), u"Feedback-Details"_s);

        action->setFixedSize(240, 32);
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
        QCOMPARE(title->toolTip(), u"Feedback-Details"_s);

        action->setFixedSize(40, 32);
        QTRY_COMPARE(title->text(), u"Feedback-Details"_s);
        QVERIFY(title->toolTip().isEmpty());
    }
};

P_TEST_MAIN(TestBrandedAppBar)
#include "test_branded_app_bar.moc"
