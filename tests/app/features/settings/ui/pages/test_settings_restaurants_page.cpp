/*
 * Tests the restaurants settings page shown in a real window, driven through the shared fixture
 * `m_fx`. The fixture seeds an owner with restaurants in the backend, opens the app with optional
 * provider overrides, and records the error messages and log lines the user would get. Each test
 * seeds data, calls showPage, waits with QTRY for the tiles to appear, then clicks, types or
 * confirms dialogs. It then checks both the widgets and what the backend stored. Fixed waits
 * appear only where a test must show that nothing happens.
 */
#include "app/features/settings/ui/pages/settings_restaurants_page.h"

#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/ui/pages/restaurant_list_tile.h"
#include "app/features/settings/ui/pages/settings_content.h"
#include "app/features/settings/ui/pages/settings_restaurants_section.h"
#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/ui/design/colors.h"

#include "settings_pages_fixture.h"
#include "tests/app/features/restaurant/failing_restaurant_list.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace PSettingsPagesTest;

namespace {

// A list that never finishes loading.
class PendingListNotifier : public RestaurantListNotifier
{
public:
    // Awaits the future of a promise that nobody fulfils, so the list provider stays in its
    // loading state for the whole test and the co_return is never reached.
    QCoro::Task<QList<RestaurantModel>> build() override
    {
        co_await m_never.future();
        co_return {};
    }

private:
    // Kept as a member so the awaited future lives as long as the notifier.
    PPromise<void> m_never;
};

} // namespace

// The restaurants page on screen over the local backend: listing, selecting, renaming, deleting and
// adding restaurants.
class TestSettingsRestaurantsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each Qt Test hook forwards to the fixture method of the same name, so every test function
    // starts from the fixture's fresh state.
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }
    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    void listsTheRestaurantsAndMarksTheSelectedOne()
    {
        // The second argument picks the selected restaurant by index, here 1 ("harbor"), which the
        // checks below expect to be the highlighted tile.
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "harbor", "Corner"}, 1);
        QCOMPARE(list.size(), 3);
        showPage();
        QTRY_COMPARE(tiles().size(), 3);
        auto *section = m_page->findChild<PSettingsRestaurantsSection *>();
        QCOMPARE(section->card()->title(), QStringLiteral("Restaurants"));
        QCOMPARE(section->card()->subtitle(),
                 std::optional<QString>(QStringLiteral(
                     "Every restaurant has its own QR codes, feedback feed and AI insights.")));
        // QTRY, because the selection can arrive after the list has already produced its tiles.
        QTRY_VERIFY(tiles().at(1)->isSelectedRestaurant());
        for (int i = 0; i < 3; ++i) {
            PRestaurantListTile *tile = tiles().at(i);
            QCOMPARE(tile->restaurant().id(), list.at(i).id());
            QCOMPARE(findRequired<QLabel>(tile, "settingsRestaurantName")->text(), list.at(i).name());
            QCOMPARE(tile->isSelectedRestaurant(), i == 1);
            // Only the selected tile gets the primarySoft background; every other tile uses the
            // card surface colour.
            QCOMPARE(tile->background(), i == 1 ? PColors::primarySoft(tile) : PColors::cardSurface(tile));
            QVERIFY(tile->renameButton()->isEnabled());
            QCOMPARE(tile->renameButton()->toolTip(), QStringLiteral("Change"));
            QCOMPARE(tile->deleteButton()->toolTip(), QStringLiteral("Delete restaurant"));
        }
        // The name is stored as lowercase "harbor", so the avatar shows its first letter
        // upper-cased.
        QCOMPARE(tiles().at(1)->avatarText(), QStringLiteral("H"));
        QPushButton *add = addButton();
        QVERIFY(add->isVisible());
        QCOMPARE(add->text(), QStringLiteral("Add restaurant"));
        // With restaurants present, the "No restaurant" label must stay hidden.
        QVERIFY(!findRequired<QLabel>(m_page, "settingsNoRestaurant")->isVisible());
    }

    void deleteButtonsNeedTwoRestaurants_data()
    {
        QTest::addColumn<QStringList>("names");
        // The rows cover one, two and three restaurants, the cases on each side of the
        // two-restaurant threshold.
        QTest::newRow("one") << QStringList{"Aurora"};
        QTest::newRow("two") << QStringList{"Aurora", "Harbor"};
        QTest::newRow("three") << QStringList{"Aurora", "Harbor", "Corner"};
    }

    void deleteButtonsNeedTwoRestaurants()
    {
        QFETCH(QStringList, names);
        QCOMPARE(m_fx.createOwnerWith(names, 0).size(), names.size());
        showPage();
        // With a single restaurant, deleteButton() returns null rather than a hidden button, so
        // the last restaurant cannot be deleted from the page.
        QTRY_COMPARE(tiles().size(), names.size());
        for (PRestaurantListTile *tile : tiles()) {
            // The selected restaurant's tile included.
            QCOMPARE(tile->deleteButton() != nullptr, names.size() >= 2);
            QVERIFY(tile->renameButton()->isVisible());
        }
    }

    void emptyListShowsNoRestaurantAndNoAddButton()
    {
        // No selection index is passed, and the seeded list is empty.
        QVERIFY(m_fx.createOwnerWith({}).isEmpty());
        showPage();
        auto *empty = findRequired<QLabel>(m_page, "settingsNoRestaurant");
        // QTRY, because the empty label only shows once the empty list has loaded.
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No restaurant"));
        QVERIFY(tiles().isEmpty());
        QVERIFY(!addButton()->isVisible());
    }

    void loadingShowsTheProgressIndicator()
    {
        QCOMPARE(m_fx.createOwnerWith({"Aurora"}).size(), 1);
        // Replaces the list notifier with one that never finishes. The checks run at once without
        // QTRY, since the loading state is permanent.
        showPage({restaurantListProvider.overrideWith([] { return std::make_unique<PendingListNotifier>(); })});
        QVERIFY(findRequired<QWidget>(m_page, "settingsRestaurantsProgress")->isVisible());
        QVERIFY(!addButton()->isVisible());
        QVERIFY(tiles().isEmpty());
    }

    // A read the backend refuses says "try again", not that changes were lost.
    void refusedListReadSaysTryAgain()
    {
        QCOMPARE(m_fx.createOwnerWith({"Aurora"}).size(), 1);
        // Every list read now gets a 500 reply with a server error body. Returning a reply from
        // the interceptor means the request never reaches the fake's stored data.
        m_fx.backend->fake().intercept("GET", QStringLiteral("/rest/v1/restaurants"), [](const PRecordedRequest &) {
            return std::optional(PScriptedReply::json(500, R"({"message":"boom","code":"XX000"})"));
        });
        showPage();
        auto *error = findRequired<QLabel>(m_page, "settingsRestaurantsError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Please try again later."));
    }

    void failedListShowsTheErrorLineOnly()
    {
        QCOMPARE(m_fx.createOwnerWith({"Aurora"}).size(), 1);
        // A notifier whose build fails. The page should then show only the error line, with no
        // tiles, no add button and no spinner.
        showPage({restaurantListProvider.overrideWith([] { return std::make_unique<PFailingRestaurantList>(); })});
        auto *error = findRequired<QLabel>(m_page, "settingsRestaurantsError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Please try again later."));
        QVERIFY(tiles().isEmpty());
        QVERIFY(!addButton()->isVisible());
        QVERIFY(!findRequired<QWidget>(m_page, "settingsRestaurantsProgress")->isVisible());
    }

    void tappingATileSelectsIt()
    {
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor"}, 0);
        showPage();
        QTRY_COMPARE(tiles().size(), 2);
        QTRY_VERIFY(tiles().at(0)->isSelectedRestaurant());
        // Clicks on the tile body at (30, 10) in tile coordinates.
        QTest::mouseClick(tiles().at(1), Qt::LeftButton, {}, QPoint(30, 10));
        // Shown at once, stored in the backend soon after.
        QCOMPARE(m_fx.app->get().read(selectedRestaurantIdProvider).value(),
                 std::optional<std::optional<QString>>(list.at(1).id()));
        // The tile highlight follows the provider value read above.
        QTRY_VERIFY(tiles().at(1)->isSelectedRestaurant());
        QVERIFY(!tiles().at(0)->isSelectedRestaurant());
        // The backend write is asynchronous, so it is polled until the stored selection matches.
        QTRY_COMPARE(m_fx.backend->storedSelection(), std::optional<QString>(list.at(1).id()));
    }

    void renameWritesTheTrimmedNewName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("written");
        // "written" is false when the trimmed text equals the current name. In that case no write
        // is made and updatedAt keeps its old value.
        QTest::newRow("new name") << "Harbor House" << "Harbor House" << true;
        QTest::newRow("spaces around") << "  Harbor House  " << "Harbor House" << true;
        QTest::newRow("same name") << "Aurora" << "Aurora" << false;
        QTest::newRow("same name, spaces") << "  Aurora " << "Aurora" << false;
    }

    void renameWritesTheTrimmedNewName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, written);
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora"});
        showPage();
        QTRY_COMPARE(tiles().size(), 1);
        QDialog *dialog = openRenameDialog(0);
        QVERIFY(dialog);
        QCOMPARE(findRequired<QLabel>(dialog, "settingsEditRestaurantNameTitle")->text(),
                 QStringLiteral("Edit restaurant name"));
        QCOMPARE(findRequired<QLabel>(dialog, "settingsEditRestaurantNameLabel")->text(),
                 QStringLiteral("Restaurant name"));
        QCOMPARE(findRequired<QPushButton>(dialog, "settingsEditRestaurantNameSave")->text(),
                 QStringLiteral("Save"));
        QCOMPARE(findRequired<QPushButton>(dialog, "settingsEditRestaurantNameCancel")->text(),
                 QStringLiteral("Cancel"));
        auto *field = findRequired<QLineEdit>(dialog, "settingsEditRestaurantNameField");
        QCOMPARE(field->text(), QStringLiteral("Aurora"));
        // The dialog opens with the current name and the field focused, so typing replaces or
        // edits it directly.
        QCOMPARE(dialog->focusWidget(), field);
        field->setText(typed);
        // A QPointer becomes null once the dialog object is destroyed, so `!guard` waits for the
        // dialog to close and be deleted, not merely hidden.
        QPointer<QDialog> guard(dialog);
        QTest::mouseClick(findRequired<QPushButton>(dialog, "settingsEditRestaurantNameSave"),
                          Qt::LeftButton);
        QTRY_VERIFY(!guard);
        if (written) {
            // value(0) yields null while the tiles are rebuilt after the write, so the polled
            // expression never dereferences a missing tile.
            QTRY_COMPARE(tiles().value(0) ? tiles().at(0)->restaurant().name() : QString(), stored);
        } else {
            // Give a write the time it would need, then check nothing reached the backend.
            QTest::qWait(100); // a fixed wait, for what must not happen
        }
        const QList<RestaurantModel> backend = m_fx.backend->storedRestaurants();
        QCOMPARE(backend.size(), 1);
        QCOMPARE(backend.at(0).name(), stored);
        // A changed updatedAt is the sign that a write reached the backend.
        QCOMPARE(backend.at(0).updatedAt() != list.at(0).updatedAt(), written);
        QVERIFY(m_fx.errors().isEmpty());
    }

    void renameRefusesABlankName_data()
    {
        QTest::addColumn<bool>("enterKey");
        QTest::newRow("save button") << false;
        QTest::newRow("enter key") << true;
    }

    void renameRefusesABlankName()
    {
        QFETCH(bool, enterKey);
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora"});
        showPage();
        QTRY_COMPARE(tiles().size(), 1);
        QDialog *dialog = openRenameDialog(0);
        QVERIFY(dialog);
        auto *field = findRequired<QLineEdit>(dialog, "settingsEditRestaurantNameField");
        // Whitespace only, which trims to an empty name.
        field->setText(QStringLiteral("   "));
        if (enterKey)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(findRequired<QPushButton>(dialog, "settingsEditRestaurantNameSave"),
                              Qt::LeftButton);
        // Checked without QTRY, because the blank-name check rejects the input synchronously and
        // keeps the dialog open instead of writing.
        QCOMPARE(m_fx.errors(),
                 QStringList{QStringLiteral("Please enter a restaurant name.")});
        QVERIFY(dialog->isVisible());
        // Enter with a name submits it.
        field->setText(QStringLiteral("Aurora Bay"));
        QPointer<QDialog> guard(dialog);
        // Keypad Enter also submits, so both Return and Enter work.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!guard);
        // The stored row is polled, because the write happens after the dialog has closed.
        QTRY_COMPARE(storedName(0), QStringLiteral("Aurora Bay"));
    }

    void cancellingTheRenameWritesNothing()
    {
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora"});
        showPage();
        QTRY_COMPARE(tiles().size(), 1);
        QDialog *dialog = openRenameDialog(0);
        QVERIFY(dialog);
        findRequired<QLineEdit>(dialog, "settingsEditRestaurantNameField")->setText("Other");
        QPointer<QDialog> guard(dialog);
        QTest::mouseClick(findRequired<QPushButton>(dialog, "settingsEditRestaurantNameCancel"),
                          Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // After a cancel, the backend list must equal the seeded list, including its updatedAt
        // values.
        QTest::qWait(50); // a fixed wait: nothing is written in it
        QCOMPARE(m_fx.backend->storedRestaurants(), list);
    }

    void failedRenameShowsTheErrorToast()
    {
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor"});
        showPage();
        QTRY_COMPARE(tiles().size(), 2);
        // The restaurant disappears behind the page's back, so the write finds no row.
        m_fx.backend->fake().deleteRestaurant(list.at(1).id());
        // Tile 1 still exists on the page even though its row is gone from the backend.
        QDialog *dialog = openRenameDialog(1);
        QVERIFY(dialog);
        findRequired<QLineEdit>(dialog, "settingsEditRestaurantNameField")->setText("Renamed");
        QTest::mouseClick(findRequired<QPushButton>(dialog, "settingsEditRestaurantNameSave"),
                          Qt::LeftButton);
        // Polled, because the failure only arrives after the write is attempted.
        QTRY_COMPARE(m_fx.errors().size(), 1);
        // The backend's rejection has its own user text, which goes before the page's fallback.
        QCOMPARE(m_fx.errors().at(0), backendRejection());
        // The page does not report the failure itself.
        QVERIFY(!m_fx.log.contains(PTestLog::Level::Error, QStringLiteral("settings: delete restaurant failed")));
        // A failed rename leaves the tile showing the old name.
        QCOMPARE(tiles().at(1)->restaurant().name(), QStringLiteral("Harbor"));
    }

    void cancellingTheDeletionKeepsTheRestaurant()
    {
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor"}, 0);
        showPage();
        QTRY_COMPARE(tiles().size(), 2);
        QDialog *dialog = openDeleteDialog(1);
        QVERIFY(dialog);
        // The deletion dialog uses the shared confirm dialog's object names for its title and
        // cancel button.
        QCOMPARE(findRequired<QLabel>(dialog, "confirmDialogTitle")->text(),
                 QStringLiteral("Delete this restaurant?"));
        QCOMPARE(findRequired<QPushButton>(dialog, "confirmDialogCancel")->text(),
                 QStringLiteral("Cancel"));
        QPointer<QDialog> guard(dialog);
        QTest::mouseClick(findRequired<QPushButton>(dialog, "confirmDialogCancel"), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // A short fixed wait, so that a deletion started by mistake would have time to show up in
        // the backend.
        QTest::qWait(50); // a fixed wait: nothing is deleted in it
        QCOMPARE(m_fx.backend->storedRestaurants().size(), 2);
        QCOMPARE(tiles().size(), 2);
    }

    void deletingTheSelectedRestaurantSelectsTheFirstRemaining()
    {
        // Restaurant 1 is selected and is the one deleted, so the selection must move to the first
        // remaining restaurant, index 0.
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor", "Corner"}, 1);
        showPage();
        QTRY_COMPARE(tiles().size(), 3);
        QTRY_VERIFY(tiles().at(1)->isSelectedRestaurant());
        confirmDelete(1);
        QTRY_COMPARE(tiles().size(), 2);
        QTRY_VERIFY(tiles().at(0)->isSelectedRestaurant());
        QCOMPARE(tiles().at(0)->restaurant().id(), list.at(0).id());
        // The stored list keeps its order minus the deleted row.
        QCOMPARE(m_fx.backend->storedRestaurants(), (QList<RestaurantModel>{list.at(0), list.at(2)}));
        QTRY_COMPARE(m_fx.backend->storedSelection(), std::optional<QString>(list.at(0).id()));
        QVERIFY(m_fx.errors().isEmpty());
    }

    void deletingAnotherRestaurantKeepsTheSelection()
    {
        // The selected restaurant is at index 2. Deleting index 0 shifts it to tile 1 while its id
        // stays the same.
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor", "Corner"}, 2);
        showPage();
        QTRY_COMPARE(tiles().size(), 3);
        QTRY_VERIFY(tiles().at(2)->isSelectedRestaurant());
        confirmDelete(0);
        QTRY_COMPARE(tiles().size(), 2);
        QVERIFY(tiles().at(1)->isSelectedRestaurant());
        // Not polled: the selection was not changed, so no write is expected, and both the app
        // state and the backend still hold the original id.
        QCOMPARE(m_fx.app->get().read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(list.at(2).id()));
        QCOMPARE(m_fx.backend->storedSelection(), std::optional<QString>(list.at(2).id()));
        // The last but one restaurant loses its delete button with the second to last deletion.
        confirmDelete(0);
        // With one restaurant left, its tile no longer has a delete button.
        QTRY_COMPARE(tiles().size(), 1);
        QVERIFY(!tiles().at(0)->deleteButton());
    }

    void failedDeletionIsReportedAndShown()
    {
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor"}, 0);
        showPage();
        QTRY_COMPARE(tiles().size(), 2);
        // The row vanishes from the backend before the deletion is confirmed, so the delete
        // request fails. Unlike a failed rename, the page logs this failure.
        m_fx.backend->fake().deleteRestaurant(list.at(1).id());
        confirmDelete(1);
        QTRY_COMPARE(m_fx.errors().size(), 1);
        QCOMPARE(m_fx.errors().at(0), backendRejection());
        QVERIFY(m_fx.log.contains(PTestLog::Level::Error, QStringLiteral("settings: delete restaurant failed")));
        // A failed deletion leaves both tiles in place.
        QCOMPARE(tiles().size(), 2);
    }

    void addButtonRunsTheAddFlow()
    {
        m_fx.createOwnerWith({"Aurora"});
        showPage();
        QTRY_COMPARE(tiles().size(), 1);
        // The selection has loaded (a selection made while it still loads would be replaced by it).
        QTRY_VERIFY(tiles().at(0)->isSelectedRestaurant());
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QDialog *dialog = nullptr;
        // The add dialog is searched under the fixture's window, not under the page. The
        // assignment inside QTRY keeps the found pointer for the steps below.
        QTRY_VERIFY((dialog = m_fx.window->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"))));
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(findRequired<QLineEdit>(dialog, "addRestaurantNameField"), "Corner Bistro");
        QTest::mouseClick(findRequired<QPushButton>(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QTRY_COMPARE(tiles().size(), 2);
        QCOMPARE(tiles().at(1)->restaurant().name(), QStringLiteral("Corner Bistro"));
        // The newly added restaurant becomes the selected one.
        QTRY_VERIFY(tiles().at(1)->isSelectedRestaurant());
    }

    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("word") << "aurora" << "A";
        // An empty name falls back to "P"; an accented letter is upper-cased; an emoji outside the
        // BMP is kept whole, both UTF-16 units.
        QTest::newRow("empty") << "" << "P";
        QTest::newRow("accented") << QStringLiteral("élan") << QStringLiteral("É");
        QTest::newRow("emoji") << QStringLiteral("\U0001F355 Pizza") << QStringLiteral("\U0001F355");
    }

    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(PRestaurantListTile::avatarLetter(name), letter);
    }

    void restaurantWithoutNameShowsP()
    {
        // A null QString as the first name exercises the "P" fallback on a real tile.
        m_fx.createOwnerWith({QString(), "Harbor"});
        showPage();
        QTRY_COMPARE(tiles().size(), 2);
        QCOMPARE(tiles().at(0)->avatarText(), QStringLiteral("P"));
    }

    void restaurantControlsStayEnabledWhileASettingsWriteIsPending()
    {
        m_fx.createOwnerWith({"Aurora", "Harbor"});
        showPage();
        QTRY_COMPARE(tiles().size(), 2);
        // The shared_ptr's identity serves as the owner token. The same token must be passed again
        // to clear the pending state.
        const PSettingsMutationOwnerToken token = std::make_shared<int>(1);
        m_fx.app->get().notifier(settingsMutationPendingProvider).setOwnerPending(token, true);
        auto *progress = findRequired<QWidget>(m_page, "settingsMutationProgress");
        QTRY_VERIFY(progress->isVisible());
        // A pending settings write only shows the progress bar; rename, delete and add all stay
        // enabled.
        for (PRestaurantListTile *tile : tiles()) {
            QVERIFY(tile->isEnabled());
            QVERIFY(tile->renameButton()->isEnabled());
            QVERIFY(tile->deleteButton()->isEnabled());
        }
        QVERIFY(addButton()->isEnabled());
        m_fx.app->get().notifier(settingsMutationPendingProvider).setOwnerPending(token, false);
        QTRY_VERIFY(!progress->isVisible());
    }

    // End to end: rename one restaurant and delete another from the page, through the backend.
    void renameAndDeleteEndToEnd()
    {
        const QList<RestaurantModel> list = m_fx.createOwnerWith({"Aurora", "Harbor"}, 0);
        // Width 700 is below the 960 breakpoint, so the page uses the narrow layout with the
        // branded app bar.
        showPage(/*overrides*/ {}, 700);
        QTRY_COMPARE(tiles().size(), 2);
        QTRY_VERIFY(tiles().at(0)->isSelectedRestaurant());
        QVERIFY(findRequired<QWidget>(m_page, "brandedAppBar"));

        QDialog *dialog = openRenameDialog(1);
        QVERIFY(dialog);
        auto *field = findRequired<QLineEdit>(dialog, "settingsEditRestaurantNameField");
        // Selects the existing text, so the typed characters replace it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Harbor Lights"));
        QTest::keyClick(field, Qt::Key_Return);
        // The tile value is guarded as in the rename test, because the tiles are rebuilt after the
        // write.
        QTRY_COMPARE(tiles().value(1) ? tiles().at(1)->restaurant().name() : QString(), QStringLiteral("Harbor Lights"));
        QCOMPARE(storedName(1), QStringLiteral("Harbor Lights"));

        // Deletes the selected restaurant, "Aurora", so the renamed "Harbor Lights" must become
        // both the only tile and the selection.
        confirmDelete(0);
        QTRY_COMPARE(tiles().size(), 1);
        QCOMPARE(tiles().at(0)->restaurant().name(), QStringLiteral("Harbor Lights"));
        QTRY_VERIFY(tiles().at(0)->isSelectedRestaurant());
        const QList<RestaurantModel> stored = m_fx.backend->storedRestaurants();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).id(), list.at(1).id());
        QTRY_COMPARE(m_fx.backend->storedSelection(), std::optional<QString>(list.at(1).id()));
        QVERIFY(m_fx.errors().isEmpty());
    }

private:
    // Builds the page on an app opened with the given provider overrides and the fixture's
    // navigation, and shows it at the given width and 900 high. The default 1100 gives the wide
    // layout.
    void showPage(std::vector<ProviderOverride> overrides = {}, int width = 1100)
    {
        m_page = m_fx.window.show(new SettingsRestaurantsPage(m_fx.open(std::move(overrides)), m_fx.navigation), width, 900);
    }

    // Returns the section's tiles in the section's order, keeping only those also found under the
    // page as "settingsRestaurantTile". Tiles no longer in the page's tree therefore drop out.
    QList<PRestaurantListTile *> tiles() const
    {
        QList<PRestaurantListTile *> shown;
        const auto all = m_page->findChildren<PRestaurantListTile *>(QStringLiteral("settingsRestaurantTile"));
        auto *section = m_page->findChild<PSettingsRestaurantsSection *>();
        for (PRestaurantListTile *tile : section->tiles())
            if (all.contains(tile))
                shown << tile;
        return shown;
    }

    // The user text of a request the backend refused.
    static QString backendRejection()
    {
        // The message both rename and delete failures are expected to show when the backend
        // refuses the write.
        return QStringLiteral("We could not save your changes right now. Please try again.");
    }

    // The name of the restaurant at `index` in the backend ("" when there is none).
    QString storedName(int index)
    {
        const QList<RestaurantModel> stored = m_fx.backend->storedRestaurants();
        // Any index past the end yields a null QString, so polling comparisons do not fail out of
        // range while a write is pending.
        return index < stored.size() ? stored.at(index).name() : QString();
    }

    QPushButton *addButton() const
    {
        return findRequired<QPushButton>(m_page, "settingsAddRestaurantButton");
    }

    // The rename dialog of the tile at `index`, open (none when it did not open).
    QDialog *openRenameDialog(int index)
    {
        QTest::mouseClick(tiles().at(index)->renameButton(), Qt::LeftButton);
        auto *dialog = findRequired<QDialog>(m_page, "settingsEditRestaurantNameDialog");
        // Returns null unless the dialog is visible after the click, which the caller checks with
        // QVERIFY.
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    QDialog *openDeleteDialog(int index)
    {
        // Unlike the rename helper, this returns the dialog without checking visibility.
        // confirmDelete checks it before clicking.
        QTest::mouseClick(tiles().at(index)->deleteButton(), Qt::LeftButton);
        auto *dialog = findRequired<QDialog>(m_page, "settingsDeleteRestaurantDialog");
        return dialog;
    }

    // Opens the deletion dialog for the tile at `index`, checks it and its "Delete" button, and
    // clicks confirm. Callers wait for the result themselves.
    void confirmDelete(int index)
    {
        QDialog *dialog = openDeleteDialog(index);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        auto *confirm = findRequired<QPushButton>(dialog, "settingsDeleteRestaurantConfirm");
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Delete"));
        QTest::mouseClick(confirm, Qt::LeftButton);
    }

    PSettingsPagesTest::Fixture m_fx;
    // Set by showPage and read by every helper, so helpers may only run after a page is shown.
    QWidget *m_page = nullptr;
};

P_TEST_MAIN(TestSettingsRestaurantsPage)
#include "test_settings_restaurants_page.moc"
