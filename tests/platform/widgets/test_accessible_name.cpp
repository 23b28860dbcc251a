#include "platform/widgets/accessible_name.h"

#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

// An icon button named by its tool tip: a screen reader finds the name, and hears of it only when it
// changes (Qt tells of every name set, and screens set it at each render).
class TestAccessibleName : public QObject
{
    Q_OBJECT

private slots:
    void namesByTheToolTipAndTellsOnlyChanges()
    {
        PAccessibilityRecorder recorder;
        if (!recorder.isOn())
            QSKIP("no accessibility on this platform");
        QToolButton button;
        PAccessibleName::setToolTip(&button, u"Refresh"_s);
        QCOMPARE(button.toolTip(), u"Refresh"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), u"Refresh"_s);
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(1));

        PAccessibleName::setToolTip(&button, u"Refresh"_s);
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(1));

        PAccessibleName::setToolTip(&button, u"Aktualisieren"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), u"Aktualisieren"_s);
        QCOMPARE(button.toolTip(), u"Aktualisieren"_s);
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(2));
    }
};

P_TEST_MAIN(TestAccessibleName)
#include "test_accessible_name.moc"
