/*
 * Checks that PCollapsibleSection starts folded with its body hidden and that clicks on its header
 * show and hide the body. After each change the header's own state and the expandable, expanded
 * and collapsed flags a screen reader reads must agree. expandedChanged must fire once per real
 * change and not for a value the section already has.
 */
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/disclosure_button.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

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
        // The header's object name is the section's with "Header" added: "frame" gives
        // "frameHeader".
        QCOMPARE(section.header()->objectName(), QStringLiteral("frameHeader"));
        QCOMPARE(section.header()->text(), QStringLiteral("Frame"));

        // The header says whether the body shows, to a screen reader too.
        const auto headerSays = [&section](bool expanded) {
            QVERIFY(section.header()->isExpanded() == expanded);
            // The interface is asked anew on each call, so the state read is the one after the
            // last change.
            const QAccessible::State state = QAccessible::queryAccessibleInterface(section.header())->state();
            QVERIFY(state.expandable);
            QCOMPARE(bool(state.expanded), expanded);
            QCOMPARE(bool(state.collapsed), !expanded);
        };
        headerSays(false);

        QSignalSpy toggled(&section, &PCollapsibleSection::expandedChanged);
        QTest::mouseClick(section.header(), Qt::LeftButton);
        QVERIFY(section.isExpanded());
        QVERIFY(child->isVisible());
        headerSays(true);
        QTest::mouseClick(section.header(), Qt::LeftButton);
        QVERIFY(!child->isVisible());
        headerSays(false);
        // Two clicks, two real changes: the spy holds exactly 2.
        QCOMPARE(toggled.count(), 2);
        section.setExpanded(false); // no change, no signal
        QCOMPARE(toggled.count(), 2);
        section.setExpanded(true); // set in code: the header follows
        headerSays(true);
    }
};

P_TEST_MAIN(TestCollapsibleSection)
#include "test_collapsible_section.moc"
