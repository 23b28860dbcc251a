// The screen reader's view of the tests (tests/support/atspi_reader.h) on a window of Qt's own widgets
// read through the AT-SPI bus: the tree as a client finds it, the focus it follows, the actions it
// runs, the events it hears in order, and the signals the client library drops, which it reports.
// Runs as CTest's atspi/support_selftest/test_atspi_reader (xcb, an accessibility bus of its own).

#include "support/atspi_reader.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A shown, active window with a button ("Send") and a list of three items ("Window").
struct PlainWindow
{
    QWidget window;
    QPushButton *button = nullptr;
    QListWidget *list = nullptr;

    PlainWindow()
    {
        window.setWindowTitle(u"Reader self-test"_s);
        auto *layout = new QVBoxLayout(&window);
        button = new QPushButton(u"Send"_s);
        list = new QListWidget;
        list->setAccessibleName(u"Window"_s);
        list->addItems({u"Alpha"_s, u"Beta"_s, u"Gamma"_s});
        layout->addWidget(button);
        layout->addWidget(list);
        window.resize(400, 300);
    }

    [[nodiscard]] bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

class TestAtspiReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    // The client finds this application, and in it Qt's widgets with their roles, names, states and
    // actions; a list's items as its children, in order, and again after the list changed.
    void readsTheTree()
    {
        PlainWindow shown;
        QVERIFY(shown.show());
        PAtspiReader reader;
        QVERIFY2(reader.start(), qPrintable(reader.error()));

        const PAtspiReader::Object application = reader.application();
        QCOMPARE(application.role, u"application"_s);
        const PAtspiReader::Object button = reader.find(u"push button"_s, u"Send"_s);
        QVERIFY2(!button.isNull(), qPrintable(reader.error()));
        QVERIFY(button.actions.contains(u"Press"_s));
        QVERIFY(button.has(u"showing"_s));
        QVERIFY(button.has(u"focusable"_s));

        const PAtspiReader::Object list = reader.find(u"list"_s, u"Window"_s);
        QVERIFY2(!list.isNull(), qPrintable(reader.error()));
        QCOMPARE(PAtspiReader::names(reader.children(list, u"list item"_s)), (QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s}));
        shown.list->addItem(u"Delta"_s);
        QTRY_COMPARE(PAtspiReader::names(reader.children(list, u"list item"_s)),
                     (QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}));
        QCOMPARE(reader.find(u"push button"_s, u"No such button"_s).path, QString());
        QCOMPARE(reader.qtWarnings(), QStringList());
    }

    // The reader's focus follows the keyboard as Orca's does: the object of the last focus event,
    // named as it came; a press action run through the bus clicks the button.
    void followsTheFocusAndRunsActions()
    {
        PlainWindow shown;
        QVERIFY(shown.show());
        PAtspiReader reader;
        QVERIFY2(reader.start(), qPrintable(reader.error()));
        const qint64 mark = reader.mark();
        QVERIFY(mark >= 0);

        shown.list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(reader.focus().role, u"list"_s);
        shown.button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(reader.focus().name, u"Send"_s);
        QVERIFY(reader.sync());
        QList<PAtspiReader::Event> focus = reader.events(mark, u"focus:"_s);
        QVERIFY(focus.size() >= 2);
        QCOMPARE(focus.last().sourceName, u"Send"_s);
        QCOMPARE(focus.last().sourceRole, u"push button"_s);

        QSignalSpy clicked(shown.button, &QPushButton::clicked);
        QVERIFY(reader.doAction(reader.find(u"push button"_s, u"Send"_s), u"Press"_s));
        QTRY_COMPARE(clicked.size(), 1);
    }

    // Every event sent before a sync() has been heard after it, in order, and the probes that sync
    // uses are the reader's own, never among the events.
    void hearsEverySignalInOrder()
    {
        PlainWindow shown;
        QVERIFY(shown.show());
        PAtspiReader reader;
        QVERIFY2(reader.start(), qPrintable(reader.error()));
        const PAtspiReader::Object button = reader.find(u"push button"_s, u"Send"_s);
        const qint64 mark = reader.mark();
        for (const QString &name : {u"One"_s, u"Two"_s, u"Three"_s})
            shown.button->setText(name);
        QVERIFY(reader.sync());
        const QList<PAtspiReader::Event> renamed = reader.events(mark, u"object:property-change:accessible-name"_s);
        QCOMPARE(renamed.size(), 3);
        for (const PAtspiReader::Event &event : renamed)
            QCOMPARE(event.source, button.path);
        QVERIFY(renamed.at(0).seq < renamed.at(1).seq && renamed.at(1).seq < renamed.at(2).seq);
        QCOMPARE(reader.describe(button).name, u"Three"_s);
    }

    // A signal the client library cannot read never reaches a listener: Qt 6.4 tells of reordered
    // children with "add" signals of a signature libatspi refuses, and the reader reports each.
    void reportsTheSignalsTheClientDrops()
    {
        PlainWindow shown;
        QVERIFY(shown.show());
        PAtspiReader reader;
        QVERIFY2(reader.start(), qPrintable(reader.error()));
        const qint64 mark = reader.mark();
        QCOMPARE(reader.clientWarnings(mark), QStringList());

        QAccessibleEvent reordered(&shown.window, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
        QVERIFY(reader.sync());
        const QStringList warnings = reader.clientWarnings(mark);
        const int children = QAccessible::queryAccessibleInterface(&shown.window)->childCount();
        QCOMPARE(warnings.size(), children);
        for (const QString &warning : warnings)
            QVERIFY2(warning.contains(u"Got invalid signature"_s), qPrintable(warning));
        QCOMPARE(reader.events(mark, u"object:children-changed"_s).size(), 0);
    }
};

P_TEST_MAIN(TestAtspiReader)

#include "test_atspi_reader.moc"
