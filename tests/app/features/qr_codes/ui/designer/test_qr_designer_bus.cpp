// What a screen reader receives of the designer's saved designs, through the AT-SPI bus (a client in
// a process of its own, as Orca reads the application): one group named "Saved designs" of radio
// buttons, the design being edited checked; the arrows move the reader's focus and the check
// together, and a reader's Toggle on a design picks it; each delete button says which design it
// deletes; the only design deleted leaves the reader on "No saved designs yet", in the designer.
// The designer runs as a window of its own against a scripted design store, at 960 px.
// Runs as CTest's atspi/app/features/qr_codes/ui/designer/test_qr_designer_bus (xcb, a bus of its own).

#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"
#include "app/ui/design/design.h"
#include "platform/widgets/input_chip.h"

#include "app/features/qr_codes/export/qr_export_test_support.h"
#include "app/features/qr_codes/qr_designer_test_fixture.h"
#include "support/app_on_bus.h"
#include "support/test_container.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QTest>

#include <memory>

using namespace PQrTest;
using namespace PQrExportTest;
using namespace Qt::Literals::StringLiterals;

class TestQrDesignerBus : public QObject, private PQrTest::DesignerSurroundings
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(PDesign::registerFonts());
    }

    void init() { openStore(); }

    void cleanup()
    {
        m_reader.reset();
        closeStore();
    }

    // The saved designs as a reader finds and works them.
    void savedDesignsAreOneGroup()
    {
        QStringList ids;
        for (int i = 0; i < 2; ++i)
            ids.append(m_backend->add(u"r-a"_s, u"Design %1"_s.arg(i + 1), false, PQrCodeTemplate::all().at(i + 1).toDesign().toJson(false)));
        PQrDesignerPage *page = open();
        QVERIFY(page);
        const auto chip = [page, &ids](int i) { return page->findChild<PInputChip *>(u"qrDesignerSavedDesign-"_s + ids.at(i)); };

        const PAtspiReader::Object group = m_reader->find(u"panel"_s, u"Saved designs"_s);
        QVERIFY2(!group.isNull(), qPrintable(m_reader->error()));
        QList<PAtspiReader::Object> designs = m_reader->children(group, u"radio button"_s);
        QCOMPARE(PAtspiReader::names(designs), (QStringList{u"Design 1"_s, u"Design 2"_s}));
        QVERIFY(!designs.at(0).has(u"checked"_s) && !designs.at(1).has(u"checked"_s));

        // A reader's Toggle picks a design: it takes the design over and is checked.
        QVERIFY(m_reader->doAction(designs.at(1), u"Toggle"_s));
        QTRY_COMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(ids.at(1)));
        QTRY_VERIFY(m_reader->describe(designs.at(1)).has(u"checked"_s));

        // The keyboard on it, then Left: the reader's focus and the check go to Design 1.
        chip(1)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, u"Design 2"_s);
        QCOMPARE(m_reader->focus().role, u"radio button"_s);
        QTest::keyClick(chip(1), Qt::Key_Left);
        QTRY_COMPARE(m_reader->focus().name, u"Design 1"_s);
        QCOMPARE(m_reader->focus().role, u"radio button"_s);
        QTRY_VERIFY(m_reader->describe(m_reader->focus()).has(u"checked"_s));
        QVERIFY(!m_reader->describe(designs.at(1)).has(u"checked"_s));
        QCOMPARE(page->state().selectedSavedDesignId(), std::optional<QString>(ids.at(0)));

        // Each delete button says which design it deletes.
        for (const PAtspiReader::Object &design : std::as_const(designs)) {
            const PAtspiReader::Object remove = m_reader->find(u"push button"_s, u"Delete design"_s, design);
            QVERIFY2(!remove.isNull(), qPrintable(design.name));
            QCOMPARE(remove.description, design.name);
        }
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

    // The only design deleted with its delete button: the reader's focus is on "No saved designs
    // yet", in the designer, not on a control that leaves it.
    void deletingTheOnlyDesignLeavesTheReaderInTheDesigner()
    {
        const QString id = m_backend->add(u"r-a"_s, u"Terrace"_s, false, PQrCodeTemplate::all().at(1).toDesign().toJson(false));
        PQrDesignerPage *page = open();
        QVERIFY(page);
        auto *chip = page->findChild<PInputChip *>(u"qrDesignerSavedDesign-"_s + id);
        QVERIFY(chip);
        chip->deleteButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, u"Delete design"_s);
        QVERIFY(m_reader->doAction(m_reader->focus(), u"Press"_s));
        PAtspiReader::Object confirm;
        QTRY_VERIFY(!(confirm = m_reader->find(u"push button"_s, u"Delete"_s)).isNull());
        QVERIFY(m_reader->doAction(confirm, u"Press"_s));
        QTRY_VERIFY(page->savedDesigns().isEmpty());
        // As a window manager gives the window under a closed dialog the keyboard again.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page));
        QVERIFY(m_reader->sync());
        QTRY_COMPARE(m_reader->focus().name, u"No saved designs yet"_s);
        QCOMPARE(m_reader->focus().role, u"label"_s);
        QVERIFY(m_reader->describe(m_reader->focus()).has(u"focused"_s));
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

private:
    // The designer for restaurant "r-a" as a window of its own, its saved designs shown, and a
    // reader on the bus; null when it does not get there.
    PQrDesignerPage *open()
    {
        m_navigation.pageSize = QSize(960, 760);
        auto *page = new PQrDesignerPage(*m_app, m_navigation, saveAllRequest(1));
        auto pushed = [](QCoro::Task<QVariant> task) -> QCoro::Task<void> { co_await std::move(task); };
        PAsync::fireAndForget(pushed(m_navigation.pushPageForResult(page)));
        bool ready = false;
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(page));
            QTRY_VERIFY(page->canMutateDesigns() && !page->savedDesigns().isEmpty());
            QVERIFY(PAtspiTest::listenTo(page, m_reader));
            ready = true;
        }();
        return ready ? page : nullptr;
    }

    std::unique_ptr<PAtspiReader> m_reader;
};

P_TEST_MAIN(TestQrDesignerBus)

#include "test_qr_designer_bus.moc"
