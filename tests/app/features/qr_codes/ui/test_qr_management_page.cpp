/*
 * Qt Test cases that drive the QR codes page against a fake backend. They check that the page's
 * grid, dialogs, toasts, focus moves and layout match the table rows the backend stores. One case
 * runs the whole application as the demo owner. The others build the page alone through
 * openPageForNewOwner, which signs in a new owner, seeds that owner's tables, assembles a provider
 * container and shows the page in a bare window. cleanup tears that state down after every case,
 * so each case starts from nothing except the backend, which is seeded once and shared. The free
 * helpers read the current toast, find the visible dialog and, when asked, make the tables load
 * fail on demand.
 */
#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/ui/qr_code_preview.h"
#include "app/features/qr_codes/ui/qr_header.h"
#include "app/features/qr_codes/ui/qr_management_page.h"
#include "app/features/qr_codes/ui/table_dialogs.h"
#include "app/features/qr_codes/ui/table_qr_card.h"
#include "app/features/qr_codes/ui/table_qr_grid.h"
#include "app/ui/design/design.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/backend/auth_client.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/toast_messenger.h"
#include "tests/platform/qr/qr_decode.h"

#include "support/app_run.h"
#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/fake_backend.h"
#include "support/fake_url_launcher.h"
#include "support/keyboard_walk.h"
#include "support/recording_navigation.h"
#include "support/test_main.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

using namespace PQrTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The tables notifier, failing its builds while `failing` is set.
class FailingTablesNotifier : public QRCodeNotifier
{
public:
    // The flag is shared with the test, so the test can flip it after the page has already built
    // this notifier.
    explicit FailingTablesNotifier(std::shared_ptr<std::atomic_bool> failing)
        : m_failing(std::move(failing))
    {
    }
    // A coroutine: when the flag is set, the throw fails the build before anything is fetched.
    // Otherwise the base build runs and its tables are passed through unchanged.
    QCoro::Task<QList<TableModel>> build() override
    {
        // The flag is read on every build, not once, so a retry after the test clears it loads the
        // real tables.
        if (m_failing->load())
            throw PStateError(u"tables unavailable"_s);
        // The base build's task is awaited here, so the result and any error come from the
        // ordinary notifier.
        auto loading = QRCodeNotifier::build();
        co_return co_await std::move(loading);
    }

private:
    // Shared ownership lets the notifier, created later by a provider factory, and the test case
    // both reach the same flag.
    std::shared_ptr<std::atomic_bool> m_failing;
};

using PQrTest::labelsOf;

// Returns the text of the toast showing now, or an empty string when the window has no messenger
// or no toast is showing. An empty result therefore fails any comparison against an expected
// message.
QString currentToast(QWidget *window)
{
    PToastMessenger *messenger = PToastMessenger::find(window);
    return messenger && messenger->current() ? messenger->current()->text() : QString();
}

// Earlier dialogs can stay as hidden children of the page, so only visible ones count; when
// several are visible, the last one found wins. Returns nullptr when none is visible, which lets
// QTRY_VERIFY poll it until a dialog appears.
template<typename Dialog>
Dialog *openDialog(QWidget *page)
{
    Dialog *found = nullptr;
    for (Dialog *dialog : page->findChildren<Dialog *>()) {
        if (dialog->isVisible())
            found = dialog;
    }
    return found;
}

} // namespace

// The QR codes page against the fake backend: the demo owner's tables in the running
// application, and a fresh owner's restaurant for adding, bulk adding, renaming, deleting,
// opening the guest page, the narrow layout and a failed load.
class TestQrManagementPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once: fonts are registered for the whole run, and the demo data is seeded once into the
    // backend that every case shares.
    void initTestCase()
    {
        QVERIFY(PDesign::registerFonts());
        m_backend.seedDemo();
    }

    // The window goes first, taking the page (its child) with it, before the container the page
    // reads from. The data source is then disposed and waited for, and the plugin registry is
    // cleared so a fake launcher does not reach the next case.
    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        PPluginRegistry::instance().clear();
    }

    // Safe to call again after the last case, because every reset tolerates an empty pointer and
    // dispose runs only while a data source exists.
    void cleanupTestCase() { cleanup(); }

    // ---- in the running application ----

    void demoOwnerSeesOneCardPerTableInCreationOrder()
    {
        PAppRunTest::Device device;
        // A wide 1280 px window, above the 960 px breakpoint that the narrow-layout case tests.
        PAppRunTest::AppRun run(m_backend, device, 1280, 820);
        QTRY_COMPARE(run.location(), u"/login"_s);
        run.signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
        // Signing in and choosing the current restaurant can take long on the full application,
        // hence the 15 s timeouts.
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/"_s, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(run.currentRestaurant(), 15000);
        run.router().go(u"/qr-codes"_s);
        QRManagementPage *page = nullptr;
        // The page is created by the router, so it is polled for until it exists and is shown.
        QTRY_VERIFY((page = run.window->findChild<QRManagementPage *>()) && page->isVisible());

        // A separate repository on the same data source reads the stored tables, giving an order
        // independent of the page to compare the grid with.
        PQRCodeRepository repository(run.supabase, run.logger);
        QR_AWAIT(stored, repository.getTables(run.currentRestaurant()->id()));
        QVERIFY(!stored.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(labelsOf(page->grid()->tables()), labelsOf(stored), 10000);
        // At this width the narrow-layout app bar and floating add button stay hidden.
        QVERIFY(!page->appBar()->isVisible());
        QVERIFY(!page->floatingAddButton()->isVisible());

        // The guest base URL is read from the application's own container, the same source the
        // card uses to build its QR payload.
        const QUrl base = run.container->read(guestFeedbackBaseUrlProvider);
        PTableQrCard *first = page->grid()->cards().value(0);
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->labelWidget()->text(), stored.first().label());
        // What a phone sees of the screen.
        const QImage shot = first->preview()->grab().toImage();
        // Decodes the grabbed preview pixels, so the check covers what is drawn rather than the
        // data model.
        const PDecodedQr decoded = PQrDecode::decode(shot);
        QVERIFY2(decoded.valid, "the preview does not scan");
        QCOMPARE(decoded.text, stored.first().qrUrl(base));
        QCOMPARE(decoded.ecLevel, u"M"_s);
    }

    // ---- the page alone, for a fresh owner ----

    void addProposesTheNextLabelAndLandsInPostgres()
    {
        // Two seeded tables make "Table 3" the proposed next label.
        QVERIFY(openPageForNewOwner(u"Aurora"_s, 2));
        QTRY_COMPARE(m_page->grid()->tables().size(), 2);
        QTest::mouseClick(m_page->header()->addButton(), Qt::LeftButton);
        PTableDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<PTableDialog>(m_page)));
        QCOMPARE(dialog->field()->text(), u"Table 3"_s);

        // Blanks only: the dialog stays with its hint.
        dialog->field()->setText(u"   "_s);
        // A label of only spaces is refused on the client: the dialog stays open and a hint toast
        // appears.
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(currentToast(m_window.get()), u"Enter a table name first."_s);

        // Surrounding blanks are trimmed before saving, and Return submits just as the confirm
        // button does; the new table is appended after the existing ones.
        dialog->field()->setText(u"  Terrace 1 "_s);
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(labelsOf(m_page->grid()->tables()), (QStringList{u"Table 1"_s, u"Table 2"_s, u"Terrace 1"_s}));
        QCOMPARE(databaseLabels(), (QStringList{u"Table 1"_s, u"Table 2"_s, u"Terrace 1"_s}));
        QTRY_COMPARE(currentToast(m_window.get()), u"Table added."_s);
    }

    void bulkAddCreatesTheCountTheBackendReports()
    {
        // With three tables, the next number is 4, so the default count of 10 covers 4 to 4 + 10 -
        // 1 = 13.
        QVERIFY(openPageForNewOwner(u"Bistro"_s, 3));
        QTRY_COMPARE(m_page->grid()->tables().size(), 3);
        QTest::mouseClick(m_page->header()->addMultipleButton(), Qt::LeftButton);
        PTableDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<PTableDialog>(m_page)));
        QCOMPARE(dialog->field()->text(), u"10"_s);
        QCOMPARE(dialog->rangeLabel()->text(), u"Creates Table 4 to Table 13."_s);

        // Refused before anything is sent.
        for (const QString &typed : {u"0"_s, u"101"_s, u"ten"_s, u""_s}) {
            // 0 is below the range, 101 is above it, "ten" is not a number and the empty string
            // has no value; each is refused with the same toast.
            dialog->field()->setText(typed);
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(currentToast(m_window.get()), u"Enter a number between 1 and 100."_s);
        }
        // No bulk RPC request was counted, which shows that every refusal above happened before
        // sending.
        QCOMPARE(m_backend.requestCount("POST", u"/rest/v1/rpc/create_restaurant_tables_bulk"_s), 0);
        // The range label follows the typed value even out of range: 4 + 250 - 1 = 253. This value
        // is never confirmed.
        dialog->field()->setText(u"250"_s);
        QCOMPARE(dialog->rangeLabel()->text(), u"Creates Table 4 to Table 253."_s);

        // " 3 " is trimmed to 3. isSubmitting is checked right after the click, before the backend
        // has answered.
        dialog->field()->setText(u" 3 "_s);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QVERIFY(dialog->isSubmitting());
        // Neither Escape nor Cancel closes it meanwhile.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        // Cancel is disabled while submitting, so the request cannot be abandoned halfway.
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QTRY_COMPARE(currentToast(m_window.get()), u"Created 3 tables."_s);
        // 3 existing tables plus the 3 the backend reports creating gives Table 1 to Table 6.
        const QStringList expected{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s, u"Table 4"_s, u"Table 5"_s, u"Table 6"_s};
        QTRY_COMPARE(labelsOf(m_page->grid()->tables()), expected);
        QCOMPARE(databaseLabels(), expected);
    }

    void renameAndDeleteLandInPostgres()
    {
        QVERIFY(openPageForNewOwner(u"Cantina"_s, 2));
        QTRY_COMPARE(m_page->grid()->tables().size(), 2);
        PTableQrCard *card = m_page->grid()->cards().value(0);
        QVERIFY(card);

        // The same label with a blank after it: no call.
        card->action(PQrTableAction::rename)->trigger();
        PTableDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<PTableDialog>(m_page)));
        QCOMPARE(dialog->field()->text(), u"Table 1"_s);
        dialog->field()->setText(u"Table 1 "_s);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        // The absence of a request cannot be polled for, so a short fixed wait gives any stray
        // request time to arrive before the count is read.
        QTest::qWait(50); // a fixed wait: nothing is sent in it
        QCOMPARE(m_backend.requestCount("PATCH", u"/rest/v1/restaurant_tables"_s), 0);

        // The card is taken from the grid again rather than reusing the pointer held from before
        // the first rename.
        card = m_page->grid()->cards().value(0);
        card->action(PQrTableAction::rename)->trigger();
        QTRY_VERIFY((dialog = openDialog<PTableDialog>(m_page)));
        dialog->field()->setText(u"Window seat"_s);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(labelsOf(m_page->grid()->tables()), (QStringList{u"Window seat"_s, u"Table 2"_s}));
        QCOMPARE(databaseLabels(), (QStringList{u"Window seat"_s, u"Table 2"_s}));
        // Checks the card's visible label as well as the model, since the grid's model and the
        // widget update separately.
        QTRY_COMPARE(m_page->grid()->cards().value(0)->labelWidget()->text(), u"Window seat"_s);

        // Delete, cancelled and then confirmed.
        QTest::mouseClick(m_page->grid()->cards().value(1)->deleteButton(), Qt::LeftButton);
        PDeleteTableDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog<PDeleteTableDialog>(m_page)));
        QCOMPARE(confirm->findChild<QLabel *>(u"deleteTableDialogMessage"_s)->text(),
                 u"Delete Table 2? This cannot be undone."_s);
        QTest::mouseClick(confirm->findChild<QPushButton *>(u"deleteTableDialogCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!confirm->isVisible());
        QCOMPARE(databaseLabels().size(), 2);
        QTest::mouseClick(m_page->grid()->cards().value(1)->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY((confirm = openDialog<PDeleteTableDialog>(m_page)));
        // The second attempt confirms, and only the first table remains, both in the grid and in
        // the database.
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(labelsOf(m_page->grid()->tables()), QStringList{u"Window seat"_s});
        QCOMPARE(databaseLabels(), QStringList{u"Window seat"_s});
        QTRY_COMPARE(currentToast(m_window.get()), u"Table deleted."_s);
    }

    // Deleting a table from the keyboard: the keyboard goes to what now stands in the table's place,
    // the next table's card (else the one before), where reading that card starts (its actions,
    // which name the table), else where reading the page starts; never to the window's controls
    // before the page (the sidebar's first entry), nor to a nameless pane on the way.
    void deletingATableFocusesWhatStandsInItsPlace_data()
    {
        // tables is how many to seed, and deleted is the index of the card whose delete button is
        // pressed.
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("place"); // empty: where reading the page starts
        // Deleting index 1 of 3 leaves Table 3 in its place; deleting index 0 leaves Table 2;
        // deleting the last, index 2, falls back to the one before, Table 2.
        QTest::newRow("one in the middle: the next") << 3 << 1 << u"Table 3"_s;
        QTest::newRow("the first: the next") << 3 << 0 << u"Table 2"_s;
        QTest::newRow("the last: the one before") << 3 << 2 << u"Table 2"_s;
        // With no table left, the expected place is the page's reading landing spot.
        QTest::newRow("the only one: the page") << 1 << 0 << QString();
    }
    void deletingATableFocusesWhatStandsInItsPlace()
    {
        QFETCH(int, tables);
        QFETCH(int, deleted);
        QFETCH(QString, place);
        QVERIFY(openPageForNewOwner(u"Dolce"_s, tables));
        // A stand-in for the sidebar's first entry, before the page.
        auto *sidebar = new QPushButton(u"Dashboard"_s);
        // Inserted at index 0 of the window's layout, so the button comes before the page in focus
        // order, just as a sidebar would.
        static_cast<QVBoxLayout *>(m_window->layout())->insertWidget(0, sidebar);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_COMPARE(m_page->grid()->tables().size(), tables);
        QToolButton *remove = m_page->grid()->cards().value(deleted)->deleteButton();
        // TabFocusReason makes the delete button focused as if reached by keyboard, which is the
        // case under test.
        remove->setFocus(Qt::TabFocusReason);

        QStringList unnamed;
        // Every focus change inside the window records the keyboard walk's problem text, so even a
        // brief stop on a nameless widget during the deletion is caught.
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [this, &unnamed](QWidget *, QWidget *now) {
            if (now && now->window() == m_window.get())
                unnamed.append(PKeyboardWalk::focusProblem(m_window.get()));
        });
        // The lambda holds a reference to the local list, so the guard disconnects it even when a
        // QVERIFY returns early.
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        // Space activates the focused tool button, opening the confirmation from the keyboard.
        QTest::keyClick(remove, Qt::Key_Space);
        PDeleteTableDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog<PDeleteTableDialog>(m_page)));
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        // Activated again after the dialog so the window, not the closed dialog, holds application
        // focus when it is read.
        m_window->activateWindow();
        QTRY_COMPARE(currentToast(m_window.get()), u"Table deleted."_s);
        QTRY_COMPARE(m_page->grid()->tables().size(), tables - 1);

        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && focused != sidebar && m_page->isAncestorOf(focused));
        QVERIFY2(PKeyboardWalk::focusProblem(m_window.get()).isEmpty(), qPrintable(PKeyboardWalk::focusProblem(m_window.get())));
        if (place.isEmpty()) {
            QCOMPARE(focused, PReadingOrder::landing(m_page));
        } else {
            // A card's menu button is a direct child of the card, so the card is found through the
            // focused widget's parent.
            auto *card = qobject_cast<PTableQrCard *>(focused->parentWidget());
            QVERIFY(card);
            QCOMPARE(focused, card->menuButton());
            // The menu button's accessible description names its table, which identifies the card
            // that now stands in the deleted one's place.
            QCOMPARE(focused->accessibleDescription(), place);
        }
        // Empty strings mean no problem at that focus change; anything left is a problem found on
        // the way.
        unnamed.removeAll(QString());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    }

    void showFeedbackPageHandsTheLinkToTheBrowser()
    {
        auto launcher = std::make_shared<PFakeUrlLauncher>();
        // Registered before the page opens, so the page's launches go to the fake; cleanup clears
        // the registry afterwards.
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), launcher);
        QVERIFY(openPageForNewOwner(u"Dune"_s, 1));
        QTRY_COMPARE(m_page->grid()->tables().size(), 1);
        const TableModel table = m_page->grid()->tables().first();
        PTableQrCard *card = m_page->grid()->cards().value(0);
        // The exports open the card designer.
        QVERIFY(card->action(PQrTableAction::print)->isEnabled());
        QVERIFY(card->action(PQrTableAction::savePdf)->isEnabled());
        QVERIFY(card->action(PQrTableAction::saveImage)->isEnabled());
        QVERIFY(m_page->header()->exportButton()->isEnabled());
        card->action(PQrTableAction::showFeedbackPage)->trigger();
        QTRY_COMPARE(launcher->launched().size(), 1);
        // The launched link must be the table's QR URL built from the same guest base, so the
        // browser opens exactly what the code encodes.
        QCOMPARE(launcher->launched().first().toString(), table.qrUrl(m_container->read(guestFeedbackBaseUrlProvider)));

        // A link the system does not open shows the page's own text.
        launcher->setResult(false);
        card->action(PQrTableAction::showFeedbackPage)->trigger();
        QTRY_COMPARE(currentToast(m_window.get()), u"We could not open the next step on this device."_s);
    }

    void narrowWindowsGetTheAppBarAndTheFloatingButton_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        // 959 and 960 sit on either side of the breakpoint: 959 is narrow and 960 is wide.
        QTest::newRow("959") << 959 << true;
        QTest::newRow("960") << 960 << false;
    }

    void narrowWindowsGetTheAppBarAndTheFloatingButton()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        // Zero tables, so the empty state stands in for the grid.
        QVERIFY(openPageForNewOwner(u"Elm"_s, 0, QSize(width, 800)));
        QTRY_VERIFY(m_page->findChild<QWidget *>(u"qrEmptyState"_s)->isVisible());
        QCOMPARE(m_page->appBar()->isVisible(), narrow);
        QCOMPARE(m_page->floatingAddButton()->isVisible(), narrow);
        // The header's add buttons stay enabled in both layouts, even with an empty list.
        QVERIFY(m_page->header()->addButton()->isEnabled());
        QVERIFY(m_page->header()->addMultipleButton()->isEnabled());
        if (narrow) {
            // The floating button opens the same add dialog; with no tables, the proposed label is
            // "Table 1".
            QTest::mouseClick(m_page->floatingAddButton(), Qt::LeftButton);
            PTableDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog<PTableDialog>(m_page)));
            QCOMPARE(dialog->field()->text(), u"Table 1"_s);
            dialog->reject();
        }
        // Across the breakpoint and back.
        m_window->resize(narrow ? 960 : 959, 800);
        QTRY_COMPARE(m_page->appBar()->isVisible(), !narrow);
        QCOMPARE(m_page->floatingAddButton()->isVisible(), !narrow);
    }

    // At 400 px the floating add button covers no card's buttons, at any scroll position and
    // whether or not the list is long enough to scroll.
    void theFloatingButtonCoversNoCardButton_data()
    {
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("height");
        // The rows vary the table count and height, so the list fits in some windows and scrolls
        // in others.
        QTest::newRow("two tables, 700 px") << 2 << 700;
        QTest::newRow("three tables, 640 px") << 3 << 640;
        QTest::newRow("five tables, 820 px") << 5 << 820;
    }

    void theFloatingButtonCoversNoCardButton()
    {
        QFETCH(int, tables);
        QFETCH(int, height);
        // 400 px wide is well under the 960 px breakpoint, so the floating button shows.
        QVERIFY(openPageForNewOwner(u"Quay"_s, tables, QSize(400, height)));
        QTRY_COMPARE(m_page->grid()->tables().size(), tables);
        QToolButton *fab = m_page->floatingAddButton();
        QTRY_VERIFY(fab->isVisible());
        QScrollBar *bar = m_page->findChild<QScrollArea *>(u"qrScrollArea"_s)->verticalScrollBar();
        // Mapped to page coordinates so it can be compared with the viewport and the card buttons.
        const QRect fabArea(fab->mapTo(m_page, QPoint(0, 0)), fab->size());
        // At the page's bottom right, clear of the list.
        QCOMPARE(fabArea.right(), m_page->width() - 1 - 16);
        QCOMPARE(fabArea.bottom(), m_page->height() - 1 - 16);
        const QWidget *viewport = m_page->findChild<QScrollArea *>(u"qrScrollArea"_s)->viewport();
        const QRect listArea(viewport->mapTo(m_page, QPoint(0, 0)), viewport->size());
        // The floating button lies entirely outside the list's viewport.
        QVERIFY(!listArea.intersects(fabArea));
        int checked = 0;
        // Steps 12 px at a time, clamped to the maximum, and stops once the maximum has been
        // checked. For example, a maximum of 30 gives 0, 12, 24 and 30; a list that does not
        // scroll has a maximum of 0 and is checked once.
        for (int value = 0;; value = std::min(value + 12, bar->maximum())) {
            bar->setValue(value);
            // Flushes pending events so the scroll has moved the cards before their geometry is
            // read.
            QCoreApplication::sendPostedEvents();
            for (const PTableQrCard *card : m_page->grid()->cards()) {
                const QToolButton *remove = card->deleteButton();
                // Cards whose delete button is not shown are skipped.
                if (!remove->isVisibleTo(m_page))
                    continue;
                ++checked;
                for (const QWidget *button : {static_cast<const QWidget *>(remove), static_cast<const QWidget *>(card->menuButton())}) {
                    // What of the button the list shows (it clips the rest).
                    const QRect area = QRect(button->mapTo(m_page, QPoint(0, 0)), button->size()).intersected(listArea);
                    QVERIFY2(!area.intersects(fabArea), qPrintable(u"%1 at scroll %2"_s.arg(card->table()->label()).arg(value)));
                }
            }
            if (value >= bar->maximum())
                break;
        }
        // Counted over all scroll positions, this ensures the loop checked at least as many
        // buttons as there are tables.
        QVERIFY(checked >= tables);
    }

    void failedLoadShowsTheErrorStateAndTryAgainRecovers()
    {
        // Starts set, so the first load throws and the error state appears.
        auto failing = std::make_shared<std::atomic_bool>(true);
        QVERIFY(openPageForNewOwner(u"Fjord"_s, 2, QSize(1280, 820), failing));
        auto *error = m_page->findChild<PErrorState *>(u"qrErrorState"_s);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->title(), u"Could not load QR codes"_s);
        // Adding needs only the restaurant; adding many needs the list.
        QTRY_VERIFY(m_page->header()->addButton()->isEnabled());
        QVERIFY(!m_page->header()->addMultipleButton()->isEnabled());
        // The flag is cleared before the retry click, so the rebuild that "Try again" starts loads
        // the real tables.
        failing->store(false);
        QTest::mouseClick(error->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_COMPARE(labelsOf(m_page->grid()->tables()), (QStringList{u"Table 1"_s, u"Table 2"_s}));
        QVERIFY(!error->isVisible());
    }

private:
    // A new owner with one restaurant of `tables` automatically labelled tables, signed in, and the
    // page on its own in a window of `size`.
    bool openPageForNewOwner(const QString &restaurantName, int tables, QSize size = QSize(1280, 820),
                             std::shared_ptr<std::atomic_bool> failing = nullptr)
    {
        // Each page case gets its own data source with fake secure storage, so no session carries
        // over between cases.
        m_supabase = makeDataSource(m_backend.url(), m_backend.anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        // The email is unique because the backend is shared across cases; a failed sign-in returns
        // false, which the caller's QVERIFY reports.
        const QString email = PFakeBackend::uniqueEmail(u"qrpage"_s);
        const QString ownerId = m_backend.createOwner(email, u"secret-123"_s).value(u"user"_s).toObject().value(u"id"_s).toString();
        if (PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s)).error)
            return false;
        m_restaurantId = m_backend.insertRestaurant(ownerId, restaurantName).value(u"id"_s).toString();
        // Seeds rows labelled "Table 1" to "Table N" directly in the backend, without going
        // through the page.
        for (int i = 1; i <= tables; ++i)
            m_backend.insertRow(u"restaurant_tables"_s, {{u"restaurant_id"_s, m_restaurantId}, {u"label"_s, u"Table %1"_s.arg(i)}});
        // Clears the request log so that later request counts cover only what the page itself
        // sends.
        m_backend.clearRequests();

        ProviderContainerOptions options;
        // A 1 ms retry delay keeps retries from slowing the cases.
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        std::vector<ProviderOverride> overrides = baseOverrides(m_log.logger, m_supabase, makePrefs(m_log.logger));
        overrides.push_back(messageToastProvider.overrideWithValue(std::make_shared<PMessageToast>(m_log.logger)));
        // Only the failed-load case passes a flag; every other case keeps the ordinary notifier.
        if (failing) {
            overrides.push_back(qrCodeNotifierProvider.overrideWith(
                [failing] { return std::make_unique<FailingTablesNotifier>(failing); }));
        }
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), options);
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        auto *layout = new QVBoxLayout(m_window.get());
        // Zero margins make the page fill the window exactly, which the floating button's edge
        // checks depend on.
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new QRManagementPage(*m_container, m_navigation, m_window.get());
        layout->addWidget(m_page);
        m_window->show();
        // The result says whether the window was exposed in time; the caller turns false into a
        // failure.
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // The labels of the restaurant's tables as the backend holds them, oldest first.
    QStringList databaseLabels() const
    {
        QStringList labels;
        // Rows are filtered by this case's restaurant, so tables from other cases on the shared
        // backend do not appear.
        for (const QJsonObject &row : m_backend.rows(u"restaurant_tables"_s, u"restaurant_id"_s, m_restaurantId))
            labels.append(row.value(u"label"_s).toString());
        return labels;
    }

    // Lives for the whole run and is seeded once in initTestCase.
    PFakeBackend m_backend;
    LogCapture m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    PRecordingNavigation m_navigation;
    // Owned by m_window, so it dangles after cleanup resets the window until the next
    // openPageForNewOwner sets it.
    QRManagementPage *m_page = nullptr;
    QString m_restaurantId;
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
P_TEST_MAIN(TestQrManagementPage)
#include "test_qr_management_page.moc"
