#include "app/ui/widgets/content_constraint.h"
#include "support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

class TestContentConstraint : public QObject
{
    Q_OBJECT

private slots:
    void widthsAndInsets_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("childX");
        QTest::addColumn<int>("childWidth");
        const int topCentre = int(Qt::AlignTop | Qt::AlignHCenter);
        const int topStart = int(Qt::AlignTop | Qt::AlignLeft);
        QTest::newRow("1000 wide, 640 max") << 1000 << 640 << topCentre << 180 << 640;
        QTest::newRow("2000 wide, 640 max") << 2000 << 640 << topCentre << 680 << 640;
        QTest::newRow("narrower than max") << 600 << 640 << topCentre << 24 << 552;
        QTest::newRow("exactly max plus insets") << 688 << 640 << topCentre << 24 << 640;
        QTest::newRow("1240 max on a wide window") << 1600 << 1240 << topCentre << 180 << 1240;
        QTest::newRow("480 max") << 1000 << 480 << topCentre << 260 << 480;
        QTest::newRow("top start") << 1000 << 640 << topStart << 24 << 640;
        QTest::newRow("top start, narrow") << 500 << 640 << topStart << 24 << 452;
        QTest::newRow("only room for the insets") << 48 << 640 << topCentre << 24 << 0;
    }

    void widthsAndInsets()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, maxWidth);
        QFETCH(int, alignment);
        QFETCH(int, childX);
        QFETCH(int, childWidth);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *child = new QWidget;
        child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *constraint = new PContentConstraint(child, maxWidth, Qt::Alignment(alignment));
        layout->addWidget(constraint);
        window.resize(windowWidth, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.width(), windowWidth);
        QCOMPARE(constraint->width(), windowWidth);
        QCOMPARE(child->width(), childWidth);
        QCOMPARE(child->x(), childX);
        QCOMPARE(child->y(), 0);
        QCOMPARE(child->height(), 400);
    }

    void rightToLeftStartsAtTheRight()
    {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *child = new QWidget;
        child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(new PContentConstraint(child, 640, Qt::AlignTop | Qt::AlignLeading));
        window.resize(1000, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(child->x() + child->width(), 1000 - 24);
    }

    void childKeepsItsHeightAtTheTop()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *child = new QWidget;
        child->setFixedHeight(120);
        child->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *constraint = new PContentConstraint(child, 640);
        layout->addWidget(constraint);
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(child->geometry(), QRect(180, 0, 640, 120));
    }

    void heightFollowsWidthInsideScrollArea()
    {
        // A wrapping text gets taller as the box gets narrower; a scroll area sees that.
        auto *text = new QLabel(QString(QStringLiteral("word ")).repeated(400));
        text->setWordWrap(true);
        auto *constraint = new PContentConstraint(text, 640);
        QVERIFY(constraint->hasHeightForWidth() || constraint->layout()->hasHeightForWidth());
        const int wide = constraint->layout()->heightForWidth(1000);
        const int narrow = constraint->layout()->heightForWidth(400);
        QVERIFY(narrow > wide);
        // Beyond the maximum the height no longer changes.
        QCOMPARE(constraint->layout()->heightForWidth(2000), wide);
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(constraint);
        area.resize(1000, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(text->width(), 640);
        QVERIFY(constraint->height() >= text->height());
    }

    void maxWidthCanChange()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *child = new QWidget;
        child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *constraint = new PContentConstraint(child, 640);
        layout->addWidget(constraint);
        window.resize(1000, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        constraint->setMaxWidth(480);
        QTRY_COMPARE(child->width(), 480);
        QCOMPARE(child->x(), 260);
    }
};

P_TEST_MAIN(TestContentConstraint)
#include "test_content_constraint.moc"
