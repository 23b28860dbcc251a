#include "platform/widgets/collapsible_section.h"
#include "support/test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QPushButton>

class TestCollapsibleSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theHeaderFoldsAndUnfoldsTheBody()
    {
        PCollapsibleSection section(QStringLiteral("Frame"));
        section.setObjectName(QStringLiteral("frame"));
        auto *child = new QLabel(QStringLiteral("inside"));
        section.addWidget(child);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(!section.isExpanded());
        QVERIFY(!child->isVisible());
        QCOMPARE(section.header()->objectName(), QStringLiteral("frameHeader"));
        QCOMPARE(section.header()->text(), QStringLiteral("Frame"));

        QSignalSpy toggled(&section, &PCollapsibleSection::expandedChanged);
        QTest::mouseClick(section.header(), Qt::LeftButton);
        QVERIFY(section.isExpanded());
        QVERIFY(child->isVisible());
        QTest::mouseClick(section.header(), Qt::LeftButton);
        QVERIFY(!child->isVisible());
        QCOMPARE(toggled.count(), 2);
        section.setExpanded(false); // no change, no signal
        QCOMPARE(toggled.count(), 2);
    }
};

P_TEST_MAIN(TestCollapsibleSection)
#include "test_collapsible_section.moc"
