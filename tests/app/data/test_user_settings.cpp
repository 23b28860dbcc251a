/*
 * Checks how UserSettings reads a settings row from JSON, writes it back and compares itself.
 * Helpers build a minimal row holding only the two required columns and a full row with all
 * eleven, and withColumn edits one column of either so each data-driven case changes just one
 * thing. Reading cases start from the minimal row and expect the defaults with one field changed.
 * Failure cases start from the full row so only the edited column can be at fault. Equality cases
 * change one field at a time through the with-methods.
 */
#include "app/data/user_settings.h"
#include "app/data/user_settings_to_string.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <limits>

using SettingsChange = std::function<UserSettings(const UserSettings &)>;
// Both types travel through Qt Test data columns, so QTest::addColumn and QFETCH need them
// registered as metatypes.
Q_DECLARE_METATYPE(SettingsChange)
Q_DECLARE_METATYPE(UserSettings)

namespace {

const QString settingsUserId = QStringLiteral("6f1c1d2e-0000-4000-8000-000000000001");
const QString updatedAtText = QStringLiteral("2026-03-01T09:00:00.123456+00:00");

// The parsed value is dereferenced unchecked, so updatedAtText must stay parseable for every test
// here.
PUtcTimestamp updatedAt()
{
    return *PUtcTimestamp::parse(updatedAtText);
}

// Only user_id and updated_at, the two columns whose absence makes reading fail in readFailures.
QJsonObject minimalRow()
{
    return QJsonObject{{QStringLiteral("user_id"), settingsUserId}, {QStringLiteral("updated_at"), updatedAtText}};
}

// Every column other than user_id and updated_at differs from its default, so
// fullRowReadsEveryColumn would notice any column left unread.
QJsonObject fullRow()
{
    return QJsonObject{
        {QStringLiteral("user_id"), settingsUserId},
        {QStringLiteral("language"), QStringLiteral("de-DE")},
        {QStringLiteral("newsletter_subscribed"), true},
        {QStringLiteral("email_weekly_summary"), false},
        {QStringLiteral("email_critical_alerts"), false},
        {QStringLiteral("weekly_summary_weekday"), QStringLiteral("friday")},
        {QStringLiteral("weekly_summary_time_minutes"), 1110},
        {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")},
        {QStringLiteral("critical_rating_threshold"), 3},
        {QStringLiteral("selected_restaurant_id"), QStringLiteral("restaurant-1")},
        {QStringLiteral("updated_at"), updatedAtText},
    };
}

// An undefined value removes the column instead of storing it, which is how data rows express a
// missing column as opposed to a null one. The row is taken by value, so the caller's object stays
// unchanged.
QJsonObject withColumn(QJsonObject row, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        row.remove(key);
    else
        row.insert(key, value);
    return row;
}

// The value the minimal row should read as; every expected result in readRules and the equality
// tests is derived from it with the with-methods.
UserSettings defaults()
{
    return UserSettings(settingsUserId, updatedAt());
}

} // namespace

class TestUserSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultsOfMinimalRow();
    void fullRowReadsEveryColumn();

    void readRules_data();
    void readRules();

    void readFailures_data();
    void readFailures();

    void toJsonWritesElevenColumns();
    void toJsonRoundTrip_data();
    void toJsonRoundTrip();

    void equalityCoversEveryField_data();
    void equalityCoversEveryField();
};

void TestUserSettings::defaultsOfMinimalRow()
{
    const UserSettings settings = UserSettings::fromJson(minimalRow());
    QCOMPARE(settings.userId(), settingsUserId);
    QCOMPARE(settings.language(), QStringLiteral("en-US"));
    QCOMPARE(settings.newsletterSubscribed(), false);
    QCOMPARE(settings.emailWeeklySummary(), true);
    QCOMPARE(settings.emailCriticalAlerts(), true);
    QCOMPARE(settings.weeklySummaryWeekday(), QStringLiteral("monday"));
    QCOMPARE(settings.weeklySummaryTimeMinutes(), 540);
    QCOMPARE(settings.timezone(), QString());
    QCOMPARE(settings.criticalRatingThreshold(), 2);
    QCOMPARE(settings.selectedRestaurantId(), std::nullopt);
    QCOMPARE(settings.updatedAt().microsecondsSinceEpoch(), updatedAt().microsecondsSinceEpoch());
    // Comparing with defaults() checks operator== across all fields, beyond the getters above.
    QCOMPARE(settings, defaults());

    // Null columns read like absent ones.
    QJsonObject nulls = fullRow();
    // Every optional column becomes null while the two required ones keep their values, so a null
    // must fall back to the same default as an absent column.
    for (const QString &key : nulls.keys()) {
        if (key != QLatin1String("user_id") && key != QLatin1String("updated_at"))
            nulls.insert(key, QJsonValue::Null);
    }
    QCOMPARE(UserSettings::fromJson(nulls), defaults());
}

void TestUserSettings::fullRowReadsEveryColumn()
{
    const UserSettings settings = UserSettings::fromJson(fullRow());
    QCOMPARE(settings.language(), QStringLiteral("de-DE"));
    QCOMPARE(settings.newsletterSubscribed(), true);
    QCOMPARE(settings.emailWeeklySummary(), false);
    QCOMPARE(settings.emailCriticalAlerts(), false);
    QCOMPARE(settings.weeklySummaryWeekday(), QStringLiteral("friday"));
    QCOMPARE(settings.weeklySummaryTimeMinutes(), 1110);
    QCOMPARE(settings.timezone(), QStringLiteral("Europe/Berlin"));
    QCOMPARE(settings.criticalRatingThreshold(), 3);
    QCOMPARE(settings.selectedRestaurantId(), std::optional<QString>(QStringLiteral("restaurant-1")));
    // The +00:00 offset is written back as Z, and all six fraction digits survive, so microseconds
    // are not rounded away.
    QCOMPARE(settings.updatedAt().toIsoString(), QStringLiteral("2026-03-01T09:00:00.123456Z"));
}

void TestUserSettings::readRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<UserSettings>("expected");

    // Each row gives a column, the value to put into the minimal row, and the whole expected
    // settings, so an unintended change to any other field also fails.
    const UserSettings d = defaults();
    const QString language = QStringLiteral("language");
    QTest::newRow("language null") << language << QJsonValue(QJsonValue::Null) << d.withLanguage("en-US");
    // Only null falls back to en-US. An empty string and text with spaces or odd casing are kept
    // exactly, with no trimming, unlike the timezone.
    QTest::newRow("language empty") << language << QJsonValue(QString("")) << d.withLanguage("");
    QTest::newRow("language any text") << language << QJsonValue(QString(" xx_YY ")) << d.withLanguage(" xx_YY ");

    const QString threshold = QStringLiteral("critical_rating_threshold");
    // Fractions are cut toward zero: 4.9 gives 4 and -2.7 gives -2. Values are not clamped to a
    // rating range, but 1e12 saturates at the largest int instead of overflowing.
    QTest::newRow("threshold 4.9") << threshold << QJsonValue(4.9) << d.withCriticalRatingThreshold(4);
    QTest::newRow("threshold 0") << threshold << QJsonValue(0) << d.withCriticalRatingThreshold(0);
    QTest::newRow("threshold 9") << threshold << QJsonValue(9) << d.withCriticalRatingThreshold(9);
    QTest::newRow("threshold -2.7") << threshold << QJsonValue(-2.7) << d.withCriticalRatingThreshold(-2);
    QTest::newRow("threshold beyond int")
        << threshold << QJsonValue(1e12) << d.withCriticalRatingThreshold(std::numeric_limits<int>::max());

    const QString minutes = QStringLiteral("weekly_summary_time_minutes");
    // Numeric text is accepted here, although the threshold refuses text. Clock text such as 10:00
    // and values of another type fall back to 540 instead of failing.
    QTest::newRow("minutes as text") << minutes << QJsonValue(QString("600")) << d.withWeeklySummaryTimeMinutes(600);
    QTest::newRow("minutes as clock text") << minutes << QJsonValue(QString("10:00")) << d.withWeeklySummaryTimeMinutes(540);
    // Valid minutes run from 0 to 1439, one day's worth: 1439.9 cuts to 1439, while 1440 is out of
    // range and falls back to 540.
    QTest::newRow("minutes 1439.9") << minutes << QJsonValue(1439.9) << d.withWeeklySummaryTimeMinutes(1439);
    QTest::newRow("minutes 1440") << minutes << QJsonValue(1440) << d.withWeeklySummaryTimeMinutes(540);
    QTest::newRow("minutes 0") << minutes << QJsonValue(0) << d.withWeeklySummaryTimeMinutes(0);
    QTest::newRow("minutes of another type") << minutes << QJsonValue(true) << d.withWeeklySummaryTimeMinutes(540);

    const QString zone = QStringLiteral("timezone");
    // Surrounding whitespace, a tab included, is trimmed. Null reads as the empty default, and
    // Etc/UTC is kept rather than rewritten.
    QTest::newRow("zone trimmed") << zone << QJsonValue(QString(" Europe/Berlin\t")) << d.withTimezone("Europe/Berlin");
    QTest::newRow("zone null") << zone << QJsonValue(QJsonValue::Null) << d.withTimezone("");
    QTest::newRow("zone Etc/UTC kept") << zone << QJsonValue(QString("Etc/UTC")) << d.withTimezone("Etc/UTC");

    const QString weekday = QStringLiteral("weekly_summary_weekday");
    // Weekdays are trimmed and lowercased. An abbreviation or a null falls back to monday instead
    // of failing.
    QTest::newRow("weekday normalised") << weekday << QJsonValue(QString(" Friday ")) << d.withWeeklySummaryWeekday("friday");
    QTest::newRow("weekday unknown") << weekday << QJsonValue(QString("fri")) << d.withWeeklySummaryWeekday("monday");
    QTest::newRow("weekday null") << weekday << QJsonValue(QJsonValue::Null) << d.withWeeklySummaryWeekday("monday");

    const QString selected = QStringLiteral("selected_restaurant_id");
    QTest::newRow("selected restaurant") << selected << QJsonValue(QString("r-7")) << d.withSelectedRestaurantId("r-7");
    QTest::newRow("no selected restaurant") << selected << QJsonValue(QJsonValue::Null) << d;

    const QString updated = QStringLiteral("updated_at");
    // A value with a one-hour offset converts to the UTC instant one hour earlier, and the half
    // second is kept as 500000 microseconds.
    QTest::newRow("updated_at with offset")
        << updated << QJsonValue(QString("2026-03-01T10:00:00.5+01:00"))
        << d.withUpdatedAt(*PUtcTimestamp::parse(u"2026-03-01T09:00:00.500000Z"));
}

void TestUserSettings::readRules()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(UserSettings, expected);
    // The whole parsed value is compared, and on a mismatch the included toString prints both
    // sides as JSON.
    QCOMPARE(UserSettings::fromJson(withColumn(minimalRow(), key, value)), expected);
}

void TestUserSettings::readFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined removes the column
    QTest::addColumn<QString>("typeName");

    const QString typeError = QStringLiteral("TypeError");
    // Missing, null and wrongly typed required columns are TypeErrors; only a string that is not a
    // timestamp gives FormatException.
    QTest::newRow("user_id missing") << "user_id" << QJsonValue(QJsonValue::Undefined) << typeError;
    QTest::newRow("user_id null") << "user_id" << QJsonValue(QJsonValue::Null) << typeError;
    QTest::newRow("user_id number") << "user_id" << QJsonValue(7) << typeError;
    QTest::newRow("updated_at missing") << "updated_at" << QJsonValue(QJsonValue::Undefined) << typeError;
    QTest::newRow("updated_at number") << "updated_at" << QJsonValue(1700000000) << typeError;
    QTest::newRow("updated_at not a date") << "updated_at" << QJsonValue(QString("yesterday")) << "FormatException";
    QTest::newRow("language number") << "language" << QJsonValue(5) << typeError;
    // Booleans accept neither the text "true" nor the number 1, and a one-element array is not
    // unwrapped.
    QTest::newRow("boolean as text") << "newsletter_subscribed" << QJsonValue(QString("true")) << typeError;
    QTest::newRow("boolean as number") << "email_weekly_summary" << QJsonValue(1) << typeError;
    QTest::newRow("alerts as array") << "email_critical_alerts" << QJsonValue(QJsonArray{true}) << typeError;
    QTest::newRow("weekday number") << "weekly_summary_weekday" << QJsonValue(3) << typeError;
    QTest::newRow("zone boolean") << "timezone" << QJsonValue(false) << typeError;
    QTest::newRow("threshold text") << "critical_rating_threshold" << QJsonValue(QString("2")) << typeError;
    QTest::newRow("selected restaurant number") << "selected_restaurant_id" << QJsonValue(7) << typeError;
}

void TestUserSettings::readFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, typeName);
    try {
        // The full row is used so the edited column is the only invalid one.
        UserSettings::fromJson(withColumn(fullRow(), key, value));
        QFAIL("reading the row did not fail");
    } catch (const PException &error) {
        QCOMPARE(error.typeName(), typeName);
        // Type errors must name the offending column, and the message is printed if it does not.
        if (typeName == QLatin1String("TypeError"))
            QVERIFY2(error.message().contains(key), qPrintable(error.message()));
    }
}

void TestUserSettings::toJsonWritesElevenColumns()
{
    const QJsonObject json = defaults().toJson();
    // Eleven columns: the two required ones plus nine settings, each written even at its default.
    QCOMPARE(json.size(), 11);
    QCOMPARE(json.value("user_id"), QJsonValue(settingsUserId));
    QCOMPARE(json.value("language"), QJsonValue("en-US"));
    QCOMPARE(json.value("newsletter_subscribed"), QJsonValue(false));
    QCOMPARE(json.value("email_weekly_summary"), QJsonValue(true));
    QCOMPARE(json.value("email_critical_alerts"), QJsonValue(true));
    QCOMPARE(json.value("weekly_summary_weekday"), QJsonValue("monday"));
    QCOMPARE(json.value("weekly_summary_time_minutes"), QJsonValue(540));
    QCOMPARE(json.value("timezone"), QJsonValue(""));
    QCOMPARE(json.value("critical_rating_threshold"), QJsonValue(2));
    // An absent restaurant is written as an explicit null rather than dropped, so the column stays
    // present.
    QVERIFY(json.contains("selected_restaurant_id"));
    QVERIFY(json.value("selected_restaurant_id").isNull());
    QCOMPARE(json.value("updated_at"), QJsonValue(updatedAtText));

    // Integers, not fractions.
    const QJsonObject fromText = UserSettings::fromJson(withColumn(fullRow(), "critical_rating_threshold", 4.9)).toJson();
    // Read as text, a stored 4.9 would print as 4.9, so "4" shows the threshold was truncated on
    // read and written as a whole number.
    QCOMPARE(fromText.value("critical_rating_threshold").toVariant().toString(), QStringLiteral("4"));
}

void TestUserSettings::toJsonRoundTrip_data()
{
    QTest::addColumn<UserSettings>("settings");
    QTest::newRow("defaults") << defaults();
    QTest::newRow("full row") << UserSettings::fromJson(fullRow());
    // Non-default values that reading keeps as they are: an empty language, a negative threshold
    // and a short UTC zone name.
    QTest::newRow("odd values") << defaults().withLanguage("").withCriticalRatingThreshold(-3).withTimezone("UTC");
}

void TestUserSettings::toJsonRoundTrip()
{
    QFETCH(UserSettings, settings);
    // toJson and fromJson must undo each other for every row, including the null restaurant column
    // in defaults.
    QCOMPARE(UserSettings::fromJson(settings.toJson()), settings);
}

void TestUserSettings::equalityCoversEveryField_data()
{
    QTest::addColumn<SettingsChange>("change");
    // Each row changes exactly one field, so together the rows catch an operator== that skips any
    // of the eleven fields.
    QTest::newRow("userId") << SettingsChange([](const UserSettings &s) { return s.withUserId("other"); });
    QTest::newRow("language") << SettingsChange([](const UserSettings &s) { return s.withLanguage("fr-FR"); });
    QTest::newRow("newsletterSubscribed")
        << SettingsChange([](const UserSettings &s) { return s.withNewsletterSubscribed(true); });
    QTest::newRow("emailWeeklySummary")
        << SettingsChange([](const UserSettings &s) { return s.withEmailWeeklySummary(false); });
    QTest::newRow("emailCriticalAlerts")
        << SettingsChange([](const UserSettings &s) { return s.withEmailCriticalAlerts(false); });
    QTest::newRow("weeklySummaryWeekday")
        << SettingsChange([](const UserSettings &s) { return s.withWeeklySummaryWeekday("sunday"); });
    QTest::newRow("weeklySummaryTimeMinutes")
        << SettingsChange([](const UserSettings &s) { return s.withWeeklySummaryTimeMinutes(541); });
    QTest::newRow("timezone") << SettingsChange([](const UserSettings &s) { return s.withTimezone("Asia/Kolkata"); });
    QTest::newRow("criticalRatingThreshold")
        << SettingsChange([](const UserSettings &s) { return s.withCriticalRatingThreshold(1); });
    QTest::newRow("selectedRestaurantId")
        << SettingsChange([](const UserSettings &s) { return s.withSelectedRestaurantId("r-1"); });
    QTest::newRow("updatedAt") << SettingsChange([](const UserSettings &s) {
        // One microsecond later is the smallest change the timestamp holds, so equality must
        // compare at full precision.
        return s.withUpdatedAt(PUtcTimestamp::fromMicrosecondsSinceEpoch(s.updatedAt().microsecondsSinceEpoch() + 1));
    });
}

void TestUserSettings::equalityCoversEveryField()
{
    QFETCH(SettingsChange, change);
    const UserSettings base = defaults();
    const UserSettings changed = change(base);
    // Both operators are checked, since != may be defined separately from ==.
    QVERIFY(!(changed == base));
    QVERIFY(changed != base);
    // The with-methods return a changed copy, so the original must still equal fresh defaults.
    QCOMPARE(base, defaults()); // the original is untouched
    // Applying the same change again gives an equal value, so a with-method depends only on its
    // input.
    QCOMPARE(change(base), changed);
    // Clearing an optional field brings the value back.
    if (changed.selectedRestaurantId())
        QCOMPARE(changed.withSelectedRestaurantId(std::nullopt), base);
}

P_TEST_GUILESS_MAIN(TestUserSettings)
#include "test_user_settings.moc"
