/*
 * Tests the restaurant selection rules as table-driven Qt data tests, with no backend and no
 * container for the three rule checks. SelectedRestaurantIdNotifier::resolve picks the selected id
 * from a stored id and the loaded list, and says whether that id must be written back.
 * RestaurantNotifier::pick chooses the current restaurant from the list and a selection.
 * RestaurantListNotifier::effectiveBootstrapTimeout maps a configured timeout to the one actually
 * used. Every _data slot builds its lists from ids through the local restaurants helper, and a
 * final test pins the providers' defaults.
 */
#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "app/features/restaurant/domain/restaurant_notifier.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/domain/selected_restaurant_id_notifier.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;

using OptionalId = std::optional<QString>;
// Registers the optional id as a metatype so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(OptionalId)

namespace {

// Builds one model per id, in the given order and keeping duplicates. Each model has a fixed
// owner, the name "Restaurant " plus the id, both optional fields empty and default timestamps,
// since only the ids matter to the rules under test.
QList<RestaurantModel> restaurants(const QStringList &ids)
{
    QList<RestaurantModel> list;
    for (const QString &id : ids)
        list.append(RestaurantModel(id, QStringLiteral("owner"), QStringLiteral("Restaurant ") + id, std::nullopt,
                                    std::nullopt, PUtcTimestamp(), PUtcTimestamp()));
    return list;
}

} // namespace

// The rules that decide the selected and the current restaurant, without a backend.
class TestRestaurantSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectedIdResolution_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<OptionalId>("stored");
        QTest::addColumn<OptionalId>("expected");
        QTest::addColumn<bool>("persist");
        const OptionalId none;
        // Each row holds the list ids, the stored id, the expected id and whether it must be
        // persisted. For example, with ids a,b and stored "gone", the id is missing, so the first
        // ("a") is chosen and written back. With an empty list nothing is chosen and nothing is
        // written, even when an id is stored.
        QTest::newRow("stored id exists: kept, no write") << QStringList{"a", "b"} << OptionalId("b") << OptionalId("b") << false;
        QTest::newRow("stored id is the first: kept, no write") << QStringList{"a", "b"} << OptionalId("a") << OptionalId("a") << false;
        QTest::newRow("stored id gone: first, written back") << QStringList{"a", "b"} << OptionalId("gone") << OptionalId("a") << true;
        QTest::newRow("nothing stored: first, written") << QStringList{"a"} << none << OptionalId("a") << true;
        // An empty stored string is treated the same as nothing stored: the first id is chosen and
        // written.
        QTest::newRow("empty stored text: first, written") << QStringList{"a"} << OptionalId("") << OptionalId("a") << true;
        QTest::newRow("empty list, nothing stored: none") << QStringList{} << none << none << false;
        QTest::newRow("empty list, id stored: none, no write") << QStringList{} << OptionalId("a") << none << false;
        // With duplicate ids the stored one still matches, so it is kept without a write.
        QTest::newRow("duplicate ids: the stored one") << QStringList{"a", "b", "b"} << OptionalId("b") << OptionalId("b") << false;
    }

    void selectedIdResolution()
    {
        QFETCH(QStringList, ids);
        QFETCH(OptionalId, stored);
        QFETCH(OptionalId, expected);
        QFETCH(bool, persist);
        // resolve is static, so the rule is checked without building a notifier.
        const SelectedRestaurantIdNotifier::Resolution resolution =
            SelectedRestaurantIdNotifier::resolve(stored, restaurants(ids));
        QCOMPARE(resolution.id, expected);
        QCOMPARE(resolution.persist, persist);
    }

    void currentRestaurant_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<OptionalId>("selected");
        QTest::addColumn<int>("expectedIndex"); // -1: none
        // An unknown selection falls back to the first restaurant, and an empty list yields none
        // whatever is selected.
        QTest::newRow("selected exists") << QStringList{"a", "b", "c"} << OptionalId("c") << 2;
        QTest::newRow("nothing selected: first") << QStringList{"a", "b"} << OptionalId() << 0;
        QTest::newRow("selected unknown: first, not written") << QStringList{"a", "b"} << OptionalId("x") << 0;
        QTest::newRow("empty list with a selection: none") << QStringList{} << OptionalId("a") << -1;
        QTest::newRow("empty list: none") << QStringList{} << OptionalId() << -1;
    }

    void currentRestaurant()
    {
        QFETCH(QStringList, ids);
        QFETCH(OptionalId, selected);
        QFETCH(int, expectedIndex);
        const QList<RestaurantModel> list = restaurants(ids);
        const std::optional<RestaurantModel> current = RestaurantNotifier::pick(list, selected);
        if (expectedIndex < 0) {
            QCOMPARE(current, std::nullopt);
        } else {
            QVERIFY(current);
            // Compared by id against the same list that was passed to pick.
            QCOMPARE(current->id(), list.at(expectedIndex).id());
        }
    }

    void bootstrapTimeout_data()
    {
        QTest::addColumn<qint64>("configured");
        QTest::addColumn<qint64>("effective");
        // Positive values pass through unchanged, even 1 ms. Zero and negatives fall back to 15000
        // ms, so -40 gives 15000.
        QTest::newRow("given") << qint64(2500) << qint64(2500);
        QTest::newRow("one millisecond") << qint64(1) << qint64(1);
        QTest::newRow("zero counts as 15 s") << qint64(0) << qint64(15000);
        QTest::newRow("negative counts as 15 s") << qint64(-40) << qint64(15000);
    }

    void bootstrapTimeout()
    {
        QFETCH(qint64, configured);
        QFETCH(qint64, effective);
        QCOMPARE(RestaurantListNotifier::effectiveBootstrapTimeout(std::chrono::milliseconds(configured)).count(),
                 effective);
    }

    // Pins the defaults seen from a fresh container: a 15 s bootstrap timeout, retry off for the
    // list and current-restaurant providers, and the container's retry default for the selected-id
    // provider. None of the three is auto-disposed.
    void defaultsArePinned()
    {
        ProviderContainer container;
        QCOMPARE(container.read(restaurantBootstrapTimeoutProvider), 15000ms);
        QVERIFY(restaurantListProvider.retry().isOff());
        QVERIFY(restaurantNotifierProvider.retry().isOff());
        QVERIFY(selectedRestaurantIdProvider.retry().usesContainerDefault());
        QVERIFY(!restaurantListProvider.isAutoDispose());
        QVERIFY(!selectedRestaurantIdProvider.isAutoDispose());
        QVERIFY(!restaurantNotifierProvider.isAutoDispose());
    }
};

// Uses the GUI-less test main, as these tests create no widgets.
P_TEST_GUILESS_MAIN(TestRestaurantSelection)
#include "test_restaurant_selection.moc"
