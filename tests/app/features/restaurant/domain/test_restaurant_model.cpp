/*
 * Tests RestaurantModel's conversion between a backend row and typed fields. fromJson reads the
 * seven columns, toJson writes them back, and equality and qHash must agree with each other field
 * by field. Each test starts from the complete row that fullRow builds and changes a copy. It then
 * checks the parsed values, the keys that get written, or the name of the PException type that
 * errorType catches. The data-driven tests pass their row changes as Mutation functions, so that
 * type is registered as a metatype.
 */
#include "app/features/restaurant/domain/restaurant_model.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <functional>

using Mutation = std::function<void(QJsonObject &)>;
// QTest::addColumn and QFETCH can only carry types known to the meta-type system, so the Mutation
// data columns need this declaration.
Q_DECLARE_METATYPE(Mutation)

char *toString(const RestaurantModel &restaurant)
{
    // QTest uses this overload to print both sides when a QCOMPARE of two models fails. The buffer
    // comes from qstrdup because QTest frees the returned string itself.
    return qstrdup(QJsonDocument(restaurant.toJson()).toJson(QJsonDocument::Compact).constData());
}

namespace {

// Every column is filled. The timestamps use two spellings: created_at has microseconds and a
// "+00:00" offset, and updated_at has a space separator, a single fractional digit and an
// hour-only "+02" offset. One row therefore exercises several ISO variants.
QJsonObject fullRow()
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("7f1c0c1e-0000-4000-8000-000000000001")},
                       {QStringLiteral("owner_id"), QStringLiteral("0b6f0e52-0000-4000-8000-0000000000aa")},
                       {QStringLiteral("name"), QStringLiteral("Trattoria Uno")},
                       {QStringLiteral("logo_url"), QStringLiteral("https://cdn.example.com/logo.webp")},
                       {QStringLiteral("settings"), QJsonObject{{QStringLiteral("theme"), QStringLiteral("dark")},
                                                                {QStringLiteral("tables"), QJsonArray{1, 2}}}},
                       {QStringLiteral("created_at"), QStringLiteral("2026-01-02T03:04:05.123456+00:00")},
                       {QStringLiteral("updated_at"), QStringLiteral("2026-01-03 10:00:00.5+02")}};
}

// Returns the typeName of a thrown PException, or "none" when the call returns normally. A row
// that wrongly parses then fails as a plain string mismatch. Any other exception type is not
// caught and fails the test directly.
QString errorType(const std::function<void()> &call)
{
    try {
        call();
    } catch (const PException &e) {
        return e.typeName();
    }
    return QStringLiteral("none");
}

} // namespace

class TestRestaurantModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Parses fullRow and checks each accessor. The two timestamp checks show how parsing
    // normalises to UTC.
    void readsEveryColumn()
    {
        const RestaurantModel model = RestaurantModel::fromJson(fullRow());
        QCOMPARE(model.id(), QStringLiteral("7f1c0c1e-0000-4000-8000-000000000001"));
        QCOMPARE(model.ownerId(), QStringLiteral("0b6f0e52-0000-4000-8000-0000000000aa"));
        QCOMPARE(model.name(), QStringLiteral("Trattoria Uno"));
        QCOMPARE(model.logoUrl(), std::optional<QString>(QStringLiteral("https://cdn.example.com/logo.webp")));
        QVERIFY(model.settings());
        QCOMPARE(model.settings()->value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        // Microseconds survive; the offset is folded into UTC.
        QCOMPARE(model.createdAt().toIsoString(), QStringLiteral("2026-01-02T03:04:05.123456Z"));
        // 10:00:00.5 at +02 becomes 08:00:00.500000Z: two hours are subtracted and the half second
        // is padded to six fractional digits.
        QCOMPARE(model.updatedAt().toIsoString(), QStringLiteral("2026-01-03T08:00:00.500000Z"));
    }

    // toJson must emit exactly the seven column keys, timestamps in UTC with a Z suffix, and
    // settings unchanged. Its output must also parse back to an equal model.
    void writesTheSevenColumns()
    {
        const QJsonObject json = RestaurantModel::fromJson(fullRow()).toJson();
        const QStringList keys = json.keys();
        // Comparing as sets checks membership and count without depending on key order.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 (QSet<QString>{"id", "owner_id", "name", "logo_url", "settings", "created_at", "updated_at"}));
        QCOMPARE(json.value("created_at").toString(), QStringLiteral("2026-01-02T03:04:05.123456Z"));
        QCOMPARE(json.value("settings").toObject(), fullRow().value("settings").toObject());
        // What it writes reads back as the same restaurant.
        QCOMPARE(RestaurantModel::fromJson(json), RestaurantModel::fromJson(fullRow()));
    }

    // A JSON null in an optional column reads as nullopt. When written back, the key is present
    // with a null value rather than left out.
    void nullOptionalsReadAsAbsentAndWriteAsNull()
    {
        QJsonObject row = fullRow();
        row.insert("logo_url", QJsonValue::Null);
        row.insert("settings", QJsonValue::Null);
        const RestaurantModel model = RestaurantModel::fromJson(row);
        QCOMPARE(model.logoUrl(), std::nullopt);
        QCOMPARE(model.settings(), std::nullopt);
        const QJsonObject json = model.toJson();
        // The contains check ensures the key is written at all; isNull then ensures its value is
        // an explicit null.
        QVERIFY(json.contains("logo_url") && json.value("logo_url").isNull());
        QVERIFY(json.contains("settings") && json.value("settings").isNull());
    }

    // Each row damages one column of an otherwise valid row. A missing, null or wrongly typed
    // value gives TypeError. FormatException appears only when a timestamp is a string but not a
    // parsable ISO time.
    void invalidRowsFail_data()
    {
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<QString>("type");
        // Both helpers capture the key and value by value into the Mutation, so each row's
        // function is self-contained when it runs later in invalidRowsFail.
        const auto remove = [](const char *key) { return Mutation([key](QJsonObject &row) { row.remove(key); }); };
        const auto set = [](const char *key, QJsonValue value) {
            return Mutation([key, value](QJsonObject &row) { row.insert(key, value); });
        };
        QTest::newRow("id missing") << remove("id") << "TypeError";
        QTest::newRow("id a number") << set("id", 7) << "TypeError";
        // A required text column rejects null the same way it rejects a missing key.
        QTest::newRow("owner_id null") << set("owner_id", QJsonValue::Null) << "TypeError";
        QTest::newRow("name missing") << remove("name") << "TypeError";
        QTest::newRow("name a number") << set("name", 1) << "TypeError";
        QTest::newRow("logo_url a number") << set("logo_url", 3) << "TypeError";
        // settings must be a JSON object value; a string holding "{}" and an array are both
        // refused.
        QTest::newRow("settings a text") << set("settings", "{}") << "TypeError";
        QTest::newRow("settings an array") << set("settings", QJsonArray{}) << "TypeError";
        QTest::newRow("created_at missing") << remove("created_at") << "TypeError";
        QTest::newRow("created_at a number") << set("created_at", 1700000000) << "TypeError";
        QTest::newRow("created_at not ISO") << set("created_at", "yesterday") << "FormatException";
        QTest::newRow("updated_at null") << set("updated_at", QJsonValue::Null) << "TypeError";
        // The string has the right type, so out-of-range month, day and hour fields give
        // FormatException, not TypeError.
        QTest::newRow("updated_at not ISO") << set("updated_at", "2026-13-45T99:00:00Z") << "FormatException";
    }

    // Applies one mutation to a fresh copy of fullRow and compares the caught exception type with
    // the row's expected one.
    void invalidRowsFail()
    {
        QFETCH(Mutation, mutate);
        QFETCH(QString, type);
        QJsonObject row = fullRow();
        mutate(row);
        // The parsed model is discarded; only the type of the thrown exception matters.
        QCOMPARE(errorType([&row] { RestaurantModel::fromJson(row); }), type);
    }

    // Leaving out the optional keys reads the same as setting them to null.
    void optionalKeysMayBeLeftOut()
    {
        QJsonObject row = fullRow();
        row.remove("logo_url");
        row.remove("settings");
        const RestaurantModel model = RestaurantModel::fromJson(row);
        QCOMPARE(model.logoUrl(), std::nullopt);
        QCOMPARE(model.settings(), std::nullopt);
    }

    // Each row changes exactly one field, so both equality and hashing must take that field into
    // account.
    void equalityAndHashCoverEveryField_data()
    {
        QTest::addColumn<Mutation>("mutate");
        const auto set = [](const char *key, QJsonValue value) {
            return Mutation([key, value](QJsonObject &row) { row.insert(key, value); });
        };
        QTest::newRow("id") << set("id", "other");
        QTest::newRow("owner_id") << set("owner_id", "other");
        QTest::newRow("name") << set("name", "Trattoria Due");
        // A present logo_url and a null one must compare unequal.
        QTest::newRow("logo_url") << set("logo_url", QJsonValue::Null);
        QTest::newRow("settings content") << Mutation([](QJsonObject &row) {
            QJsonObject settings = row.value("settings").toObject();
            settings.insert("theme", "light");
            row.insert("settings", settings);
        });
        QTest::newRow("settings absent") << set("settings", QJsonValue::Null);
        // A one-microsecond difference must break both equality and hash equality, so comparison
        // uses full microsecond precision.
        QTest::newRow("created_at by a microsecond") << set("created_at", "2026-01-02T03:04:05.123457Z");
        QTest::newRow("updated_at") << set("updated_at", "2026-01-04T00:00:00Z");
    }

    void equalityAndHashCoverEveryField()
    {
        QFETCH(Mutation, mutate);
        const RestaurantModel a = RestaurantModel::fromJson(fullRow());
        const RestaurantModel b = RestaurantModel::fromJson(fullRow());
        QCOMPARE(a, b);
        // Equal models must hash equally, otherwise they could not be used together as keys in a
        // QSet or QHash.
        QCOMPARE(qHash(a), qHash(b));

        QJsonObject row = fullRow();
        mutate(row);
        const RestaurantModel changed = RestaurantModel::fromJson(row);
        QVERIFY(!(changed == a));
        // This asserts a different hash for each specific change listed above, so a collision on
        // any of those rows would fail the test.
        QVERIFY(qHash(changed) != qHash(a));
    }

    // The hash is compared as well as equality, so hashing may not depend on key order or on 5
    // being written as 5.0.
    void settingsCompareByContent()
    {
        // Key order and 5 against 5.0 make no difference; nested content does.
        QJsonObject first = fullRow();
        first.insert("settings", QJsonObject{{"a", 5}, {"b", QJsonObject{{"c", true}}}});
        QJsonObject second = fullRow();
        second.insert("settings", QJsonObject{{"b", QJsonObject{{"c", true}}}, {"a", 5.0}});
        QCOMPARE(RestaurantModel::fromJson(first), RestaurantModel::fromJson(second));
        QCOMPARE(qHash(RestaurantModel::fromJson(first)), qHash(RestaurantModel::fromJson(second)));
        // Only the nested flag differs here; the comparison must look inside nested objects.
        second.insert("settings", QJsonObject{{"b", QJsonObject{{"c", false}}}, {"a", 5}});
        QVERIFY(!(RestaurantModel::fromJson(first) == RestaurantModel::fromJson(second)));
    }
};

P_TEST_GUILESS_MAIN(TestRestaurantModel)
#include "test_restaurant_model.moc"
