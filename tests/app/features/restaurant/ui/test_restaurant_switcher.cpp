/*
 * Drives the restaurant switcher and its bottom sheet through real widgets. Each test signs a
 * fresh owner into the shared fake backend with named restaurants, then builds a new container and
 * window around one switcher. It then checks what the pill shows, what the sheet lists, and what a
 * tap writes back. The backend lives for the whole case, while showSwitcher rebuilds the container
 * and window for each test and cleanup tears them down, so createOwnerWith must run before
 * showSwitcher. Widgets are found by object name, so renaming one in the UI breaks these lookups.
 */
#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/restaurant_name_label.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/tap_area.h"
#include "platform/async/async.h"

#include "tests/app/features/restaurant/failing_restaurant_list.h"
#include "support/accessibility_recorder.h"
#include "support/find_required.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The switcher and its sheet, on screen over the fake backend.
class TestRestaurantSwitcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The design is applied before any widget exists, since the colours and sizes compared
        // below come from it. The backend is created once, on the shared log, and serves every
        // test.
        PTestContainer::design()->apply(false);
        m_backend.emplace(m_log.logger);
    }

    // Each test sees only its own log entries.
    void init() { m_log.clear(); }

    // The window goes first, and the switcher with it, so the switcher never outlives the
    // container it was built over. The locale scope is cleared so that a language set by
    // followsTheLanguage does not reach later tests.
    void cleanup()
    {
        m_window.reset();
        m_app.reset();
        PLocalizationScope::clear();
    }

    // The backend is released only after the last test, because every test's owner lives in it.
    void cleanupTestCase() { m_backend.reset(); }

    // Right after show, the list provider has not answered, so the switcher starts hidden.
    // QTRY_VERIFY then polls until the load lands. No selection is stored, so the first
    // restaurant, "Aurora", is shown.
    void hiddenUntilTheListHasLoaded()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")});
        QCOMPARE(list.size(), 2);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QVERIFY(switcher->isHidden()); // still loading
        QTRY_VERIFY(switcher->isVisible());
        QCOMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));
    }

    void hiddenWithoutRestaurants()
    {
        QVERIFY(!createOwnerWith({}).size());
        RestaurantSwitcher *switcher = showSwitcher(false);
        // Waits for the list itself. The events are then processed so the switcher can react to
        // the empty answer before it is checked.
        P_AWAIT(list, m_app->get().future(restaurantListProvider));
        QVERIFY(list.isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(switcher->isHidden());
        // A hidden switcher with only a stretch beside it adds no height to the layout.
        QCOMPARE(m_window->layout()->sizeHint().height(), 0);
    }

    void hiddenAfterAFailedLoad()
    {
        QCOMPARE(createOwnerWith({QStringLiteral("Aurora")}).size(), 1);
        // The list provider is replaced by one that fails, so the load ends in an error even
        // though the backend holds a restaurant.
        RestaurantSwitcher *switcher = showSwitcher(
            false, {restaurantListProvider.overrideWith([] { return std::make_unique<PFailingRestaurantList>(); })});
        // Only the fact of failure matters here, not its kind.
        P_AWAIT_FAILURE(failure, m_app->get().future(restaurantListProvider));
        Q_UNUSED(failure);
        QCoreApplication::processEvents();
        QVERIFY(switcher->isHidden());
    }

    // Each switcher test that takes this column runs once in the full layout and once in the
    // compact layout.
    void severalRestaurantsShowTheSelectedOne_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }

    void severalRestaurantsShowTheSelectedOne()
    {
        QFETCH(bool, compact);
        // Index 1 is stored as the selection, so "Harbor" must show rather than the first entry.
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 1);
        RestaurantSwitcher *switcher = showSwitcher(compact);
        QTRY_VERIFY(switcher->isVisible());
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        QCOMPARE(nameLabel(switcher)->text(), QStringLiteral("Harbor"));
        auto *caption = findRequired<QLabel>(switcher, "restaurantSwitcherCaption");
        // The caption shows only in the full layout.
        QCOMPARE(caption->isVisible(), !compact);
        QCOMPARE(caption->text(), QStringLiteral("Restaurant"));
        const auto *pill = findRequired<PTapArea>(switcher, "restaurantSwitcherPill");
        // Compact makes the pill fully round (radius = height / 2). The full layout uses a fixed
        // radius of 16.
        if (compact)
            QCOMPARE(pill->effectiveCornerRadius(), pill->height() / 2.0);
        else
            QCOMPARE(pill->effectiveCornerRadius(), 16.0);
        QCOMPARE(pill->background(), PColors::cardSurface(switcher));
        QCOMPARE(findRequired<QLabel>(switcher, "restaurantSwitcherChevron")->size(), QSize(18, 18));
        // A screen reader finds a button named by what the pill shows.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(const_cast<PTapArea *>(pill));
        QCOMPARE(button->role(), QAccessible::Button);
        // In the full layout the accessible name joins the name and the caption with ", ". For
        // example, "Harbor" and "Restaurant" give "Harbor, Restaurant".
        QCOMPARE(button->text(QAccessible::Name), compact ? QStringLiteral("Harbor") : QStringLiteral("Harbor, Restaurant"));
    }

    void longNamesAreShortened()
    {
        // "Ristorante " plus twelve copies of "Molto Lungo " gives 11 + 12 × 12 = 155 characters,
        // ending in a blank.
        const QString name = QStringLiteral("Ristorante ") + QString(QStringLiteral("Molto Lungo ")).repeated(12);
        createOwnerWith({name, QStringLiteral("Other")});
        RestaurantSwitcher *switcher = showSwitcher(false);
        // At 260 px wide the name cannot fit, so the label must elide it with "…" while fullText
        // keeps all of it.
        m_window->resize(260, 200);
        QTRY_VERIFY(switcher->isVisible());
        PRestaurantNameLabel *label = nameLabel(switcher);
        QTRY_VERIFY(label->text().endsWith(QStringLiteral("…")));
        QCOMPARE(label->fullText(), name);
        QVERIFY(label->width() <= m_window->width());
        // The whole name stays the tool tip, and what a screen reader reads.
        QCOMPARE(label->toolTip(), name);
        const auto *pill = findRequired<PTapArea>(switcher, "restaurantSwitcherPill");
        // The name ends with a blank, so the comparison uses its simplified form. The full layout
        // then appends the caption, hence startsWith.
        QVERIFY(QAccessible::queryAccessibleInterface(const_cast<PTapArea *>(pill))->text(QAccessible::Name).startsWith(name.simplified()));
        // Once the window is wide enough, the whole name shows and the tool tip is dropped,
        // because nothing is hidden any more.
        m_window->resize(2400, 200);
        QTRY_COMPARE(label->text(), name);
        QCOMPARE(label->toolTip(), QString());
    }

    // Laid out again (a theme change styles it anew and resizes it), the name label tells a screen
    // reader of no new name; a new name it tells once.
    void theNameIsToldOnlyWhenItChanges()
    {
        // The recorder sees accessibility events only where the platform turns accessibility on.
        // Otherwise the count below would prove nothing.
        PAccessibilityRecorder recorder;
        if (!recorder.isOn())
            QSKIP("no accessibility on this platform");
        // A bare label, with no switcher or container, isolates the label's own announcing.
        QWidget window;
        auto *label = new PRestaurantNameLabel(&window);
        label->setFullText(u"Trattoria Aurora"_s);
        label->resize(60, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Events raised while the window is shown are not part of the check.
        recorder.clear();
        // Restyling and resizing both make the label elide again, with a different visible text
        // each time. None of this may count as a new name.
        label->setStyleSheet(u"QLabel { font-size: 20px; }"_s);
        label->setStyleSheet(QString());
        label->resize(400, 20);
        label->resize(60, 20);
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(0));
        label->setFullText(u"Harbor"_s);
        // Exactly one announcement for one real change of the full name.
        QCOMPARE(recorder.events(QAccessible::NameChanged).size(), size_t(1));
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), u"Harbor"_s);
    }

    void oneRestaurantWithoutNameShowsThePlaceholder_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }

    void oneRestaurantWithoutNameShowsThePlaceholder()
    {
        QFETCH(bool, compact);
        // A single restaurant with an empty name.
        const QList<RestaurantModel> list = createOwnerWith({QString()});
        RestaurantSwitcher *switcher = showSwitcher(compact);
        QTRY_VERIFY(switcher->isVisible());
        // The pill falls back to a placeholder, and the caption stays hidden in both layouts.
        QCOMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Your restaurant"));
        QVERIFY(!findRequired<QLabel>(switcher, "restaurantSwitcherCaption")->isVisible());

        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        const QList<PTapArea *> rows = sheetRows(sheet);
        QCOMPARE(rows.size(), 1);
        // The sheet row keeps the empty name itself. Only the pill uses the placeholder.
        QCOMPARE(rows.first()->findChild<PRestaurantNameLabel *>()->fullText(), QString());
        QVERIFY(findRequired<PTapArea>(sheet, "restaurantSwitcherSheetAdd")->isVisible());
    }

    void sheetListsEveryRestaurantInOrder()
    {
        const QList<RestaurantModel> list =
            createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor"), QStringLiteral("Corner")}, 1);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QCOMPARE(findRequired<QLabel>(sheet, "restaurantSwitcherSheetTitle")->text(),
                 QStringLiteral("Restaurant"));
        QCOMPARE(findRequired<QLabel>(sheet, "restaurantSwitcherSheetAddLabel")->text(),
                 QStringLiteral("Add restaurant"));
        const QList<PTapArea *> rows = sheetRows(sheet);
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i)->property("restaurantId").toString(), list.at(i).id());
            QCOMPARE(rows.at(i)->findChild<PRestaurantNameLabel *>()->fullText(), list.at(i).name());
            // Only the selected row carries the "shown" flag.
            QCOMPARE(rows.at(i)->property("shown").toBool(), i == 1);
        }
        // The panel stands on the window's bottom edge.
        QCOMPARE(sheet->geometry(), m_window->rect());
        QCOMPARE(sheet->panel()->geometry().bottom(), m_window->rect().bottom());
    }

    void tappingAnotherRestaurantSelectsIt()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")});
        RestaurantSwitcher *switcher = showSwitcher(true);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));
        // The first build wrote the fallback selection.
        QTRY_COMPARE(m_backend->storedSelection(), std::optional<QString>(list.at(0).id()));

        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        // The QPointer turns null once the sheet is deleted, which is how its closing is observed.
        QPointer<RestaurantSwitcherSheet> guard(sheet);
        QTest::mouseClick(sheetRows(sheet).at(1), Qt::LeftButton);
        // The selection shows before the backend has it.
        QCOMPARE(m_app->get().read(selectedRestaurantIdProvider).value(),
                 std::optional<std::optional<QString>>(list.at(1).id()));
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        // The stored selection catches up later.
        QTRY_COMPARE(m_backend->storedSelection(), std::optional<QString>(list.at(1).id()));
    }

    void tappingTheShownRestaurantOnlyCloses()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 1);
        // The owner's settings row is snapshotted before the switcher exists. Any write caused by
        // the tap would change it.
        const std::optional<QJsonObject> before = m_backend->fake().settingsRow(*m_backend->currentUserId());
        QVERIFY(before);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));

        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QPointer<RestaurantSwitcherSheet> guard(sheet);
        QTest::mouseClick(sheetRows(sheet).at(1), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // Queued work runs first so that a late write would already have landed.
        QCoreApplication::processEvents();
        // Nothing was written.
        QCOMPARE(m_backend->fake().settingsRow(*m_backend->currentUserId()), before);
        QCOMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
    }

    void escapeAndTheDimmedWindowCloseWithoutChoice()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 0);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));

        QPointer<RestaurantSwitcherSheet> sheet = openSheet(switcher);
        QTest::keyClick(sheet.data(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet);

        sheet = openSheet(switcher);
        // A click near the top-left corner lands on the dimmed backdrop, which closes the sheet
        // the same way Escape does.
        QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!sheet);
        // Neither way of closing changes the selection or opens a dialog.
        QCOMPARE(m_app->get().read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(list.at(0).id()));
        QVERIFY(!m_window->findChild<QDialog *>());
    }

    void manyRestaurantsScrollInsideACappedSheet()
    {
        QStringList names;
        // Fourteen rows, more than fit in the sheet at this window height.
        for (int i = 1; i <= 14; ++i)
            names.append(QStringLiteral("Restaurant %1").arg(i));
        createOwnerWith(names);
        RestaurantSwitcher *switcher = showSwitcher(false);
        m_window->resize(800, 400);
        QTRY_VERIFY(switcher->isVisible());
        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QCOMPARE(sheetRows(sheet).size(), 14);
        // The panel is capped at 72% of the window height, 400 × 0.72 = 288 px here. The rows must
        // scroll inside that cap.
        QVERIFY(sheet->panel()->height() <= int(400 * 0.72));
        auto *scroll = findRequired<QScrollArea>(sheet, "restaurantSwitcherSheetScroll");
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The add row stays reachable below the scrolling rows.
        auto *add = findRequired<PTapArea>(sheet, "restaurantSwitcherSheetAdd");
        QVERIFY(add->isVisible());
        // The add row sits inside the panel, outside the scroll area, so it stays reachable
        // without scrolling.
        QVERIFY(sheet->panel()->rect().contains(add->geometry()));

        // A larger window makes room again.
        m_window->resize(800, 1400);
        // At 1400 px the cap rises to 1008 px, all rows fit, and the scroll range drops to zero.
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    void addRowRunsTheAddFlow()
    {
        createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 1);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        QPointer<RestaurantSwitcherSheet> sheet = openSheet(switcher);
        QTest::mouseClick(findRequired<PTapArea>(sheet, "restaurantSwitcherSheetAdd"),
                          Qt::LeftButton);
        // The sheet closes before the name dialog opens. The dialog is then looked up as a child
        // of the switcher.
        QTRY_VERIFY(!sheet);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = switcher->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"))));
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(findRequired<QLineEdit>(dialog, "addRestaurantNameField"),
                         QStringLiteral("Corner Bistro"));
        QTest::mouseClick(findRequired<QPushButton>(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        // The new restaurant becomes the shown one.
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Corner Bistro"));
        // After confirming, the list holds three restaurants and the new one is shown.
        QCOMPARE(m_app->get().read(restaurantListProvider).requireValue().size(), 3);
    }

    void followsASelectionMadeElsewhere()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 0);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));
        // A selection made through the notifier, not through the sheet. fireAndForget starts it
        // without the test awaiting it.
        PAsync::fireAndForget(m_app->get().notifier(selectedRestaurantIdProvider).select(list.at(1).id()));
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
    }

    void followsTheLanguage()
    {
        createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")});
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_VERIFY(switcher->isVisible());
        // QCOMPARE is used without retrying, because the caption must change as soon as the locale
        // is set.
        PLocalizationScope::setLocale(PLocale(u"cs", u"CZ"));
        QCOMPARE(findRequired<QLabel>(switcher, "restaurantSwitcherCaption")->text(),
                 QStringLiteral("Restaurace"));
    }

private:
    // Signs a new owner in with restaurants of these names (created in this order) and, when
    // given, the one at `selectedIndex` stored as the selection.
    QList<RestaurantModel> createOwnerWith(const QStringList &names, std::optional<int> selectedIndex = std::nullopt)
    {
        // An empty user id ends the helper with an empty list, so the size checks in the callers
        // fail.
        if (m_backend->signInNewOwner(QStringLiteral("switcher")).isEmpty())
            return {};
        return m_backend->addRestaurants(names, selectedIndex);
    }

    RestaurantSwitcher *showSwitcher(bool compact, std::vector<ProviderOverride> overrides = {})
    {
        // Each call builds a fresh container over the backend's data source. The auth state is set
        // to authenticated and the overrides are applied, so no provider state carries over
        // between tests.
        m_app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_backend->supabase(), .authState = PAuthState::authenticated,
                                  .overrides = std::move(overrides)},
            &m_log);
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        // With zero margins and a stretch below, the switcher sits at the top at its own height. A
        // hidden switcher therefore leaves a layout height of zero.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *switcher = new RestaurantSwitcher(m_app->get(), compact, m_window.get());
        layout->addWidget(switcher);
        layout->addStretch(1);
        m_window->resize(800, 600);
        m_window->show();
        return switcher;
    }

    static PRestaurantNameLabel *nameLabel(RestaurantSwitcher *switcher)
    {
        return findRequired<PRestaurantNameLabel>(switcher, "restaurantSwitcherName");
    }

    RestaurantSwitcherSheet *openSheet(RestaurantSwitcher *switcher)
    {
        QTest::mouseClick(findRequired<PTapArea>(switcher, "restaurantSwitcherPill"),
                          Qt::LeftButton);
        // The sheet may be null if the tap opened nothing. Events are processed only for a real
        // sheet, so its layout settles before geometry and rows are read.
        RestaurantSwitcherSheet *sheet = switcher->sheet();
        if (sheet)
            QCoreApplication::processEvents();
        return sheet;
    }

    static QList<PTapArea *> sheetRows(RestaurantSwitcherSheet *sheet)
    {
        // Rows are the sheet's descendants with this object name. The add row uses a different
        // name and is not counted.
        return sheet->findChildren<PTapArea *>(QStringLiteral("restaurantSwitcherSheetRow"));
    }

    PTestLog m_log;
    // The optional allows the backend to be created in initTestCase and destroyed in
    // cleanupTestCase.
    std::optional<PTestBackend> m_backend;
    std::unique_ptr<PTestContainer> m_app;
    // The window holds the switcher. cleanup resets it before m_app.
    std::unique_ptr<QWidget> m_window;
};

P_TEST_MAIN(TestRestaurantSwitcher)
#include "test_restaurant_switcher.moc"
