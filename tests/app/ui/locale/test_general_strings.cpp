/*
 * Checks the PGeneralStrings key table: the US English text of each key, the per-locale
 * translation maps, placeholder filling with trArgs(), and the textual form and count of the keys.
 * One test sets a locale through PLocalizationScope and clears it again, so the others see the
 * default locale.
 */
#include "app/ui/locale/general_strings.h"

#include "app/ui/locale/localization_scope.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class TestGeneralStrings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void usEnglishTexts_data();
    void usEnglishTexts();
    void appNameIsTheSameEverywhere();
    void emailPlaceholderIsAnExampleAddress();
    void relativeAges();
    void dateAtTimeInGerman();
    void textForm();
};

// Keys are carried as int because the enum is not registered as a metatype; usEnglishTexts() casts
// them back.
void TestGeneralStrings::usEnglishTexts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("add") << int(PGeneralStrings::add) << "Add";
    QTest::newRow("appName") << int(PGeneralStrings::appName) << "Parlivo";
    QTest::newRow("cancel") << int(PGeneralStrings::cancel) << "Cancel";
    QTest::newRow("create") << int(PGeneralStrings::create) << "Create";
    QTest::newRow("dateAtTime") << int(PGeneralStrings::dateAtTime) << "{day}/{month}/{year} at {hour}:{minute}";
    QTest::newRow("delete") << int(PGeneralStrings::delete_) << "Delete";
    QTest::newRow("emailPlaceholder") << int(PGeneralStrings::emailPlaceholder) << "jane.doe@example.com";
    QTest::newRow("ownerDashboardSidebar") << int(PGeneralStrings::ownerDashboardSidebar) << "Owner dashboard";
    QTest::newRow("refresh") << int(PGeneralStrings::refresh) << "Refresh";
    QTest::newRow("relativeDaysAgo") << int(PGeneralStrings::relativeDaysAgo) << "{n}d ago";
    QTest::newRow("relativeHoursAgo") << int(PGeneralStrings::relativeHoursAgo) << "{n}h ago";
    QTest::newRow("relativeMinutesAgo") << int(PGeneralStrings::relativeMinutesAgo) << "{n}m ago";
    QTest::newRow("retry") << int(PGeneralStrings::retry) << "Retry";
    QTest::newRow("save") << int(PGeneralStrings::save) << "Save";
    QTest::newRow("tryAgainInMoment") << int(PGeneralStrings::tryAgainInMoment) << "Please try again in a moment.";
    QTest::newRow("yourRestaurantPlaceholder") << int(PGeneralStrings::yourRestaurantPlaceholder) << "Your restaurant";
}

void TestGeneralStrings::usEnglishTexts()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    const auto k = static_cast<PGeneralStrings::Key>(key);
    QCOMPARE(PGeneralStrings::en(k), text);
    // Translating with the default locale must give the same text as en().
    QCOMPARE(PGeneralStrings::tr(k, PLocalization(PLocalization::defaultLocale())), text);
}

void TestGeneralStrings::appNameIsTheSameEverywhere()
{
    const PTranslationMap &texts = PGeneralStrings::texts(PGeneralStrings::appName);
    // The map holds exactly one entry per supported locale, so a locale without a translation
    // fails the size check.
    QCOMPARE(texts.size(), qsizetype(PLocalization::supportedLocaleCount));
    for (const auto &[localeKey, text] : texts.entries())
        QVERIFY2(text == u"Parlivo"_s, qPrintable(localeKey));
}

void TestGeneralStrings::emailPlaceholderIsAnExampleAddress()
{
    // an address at a domain reserved for examples, in every locale
    static const QRegularExpression address(u"^[a-z0-9._-]+@example\\.(com|org|net)$"_s);
    // The pattern allows only lower-case local parts at the three domains listed, so every
    // translation must stay a placeholder address.
    const PTranslationMap &texts = PGeneralStrings::texts(PGeneralStrings::emailPlaceholder);
    QCOMPARE(texts.size(), qsizetype(PLocalization::supportedLocaleCount));
    for (const auto &[localeKey, text] : texts.entries())
        QVERIFY2(address.match(text).hasMatch(), qPrintable(localeKey + u": "_s + text));
}

void TestGeneralStrings::relativeAges()
{
    const PLocalization english(PLocalization::defaultLocale());
    QCOMPARE(PGeneralStrings::trArgs(PGeneralStrings::relativeDaysAgo, english, {}), u"nulld ago"_s);
    // trArgs() replaces each {name} placeholder with the matching argument, so n = 3 turns "{n}d
    // ago" into "3d ago".
    QCOMPARE(PGeneralStrings::trArgs(PGeneralStrings::relativeDaysAgo, english, {{u"n"_s, 3}}), u"3d ago"_s);
    QCOMPARE(PGeneralStrings::trArgs(PGeneralStrings::relativeHoursAgo, english, {{u"n"_s, 5}}), u"5h ago"_s);
    QCOMPARE(PGeneralStrings::trArgs(PGeneralStrings::relativeMinutesAgo, english, {{u"n"_s, 12}}), u"12m ago"_s);
}

void TestGeneralStrings::dateAtTimeInGerman()
{
    // With a scope locale set, passing nullptr as the localization makes tr() and trArgs() use it.
    PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
    // Hour and minute are passed as strings so that their leading zeros survive into the text.
    const QVariantMap args{{u"day"_s, 5}, {u"month"_s, 3}, {u"year"_s, 2024}, {u"hour"_s, u"09"_s}, {u"minute"_s, u"07"_s}};
    // The German template orders the parts as day.month.year and uses "um" before the time, so day
    // 5 and month 3 start the result with "5.3.".
    QCOMPARE(PGeneralStrings::trArgs(PGeneralStrings::dateAtTime, nullptr, args), u"5.3.2024 um 09:07"_s);
    QCOMPARE(PGeneralStrings::tr(PGeneralStrings::save, nullptr), u"Speichern"_s);
    // Clearing the scope keeps the German locale from reaching other tests.
    PLocalizationScope::clear();
}

void TestGeneralStrings::textForm()
{
    QCOMPARE(PGeneralStrings::toString(PGeneralStrings::save), u"PGeneralStrings.save"_s);
    // The trailing underscore of the delete_ identifier does not appear in the text form.
    QCOMPARE(PGeneralStrings::toString(PGeneralStrings::delete_), u"PGeneralStrings.delete"_s);
    // keyCount() is usable at compile time, and keys() must list the same 17 keys starting with
    // add and ending with yourRestaurantPlaceholder.
    static_assert(PGeneralStrings::keyCount() == 17);
    QCOMPARE(PGeneralStrings::keys().size(), 17);
    QCOMPARE(PGeneralStrings::keys().constFirst(), PGeneralStrings::add);
    QCOMPARE(PGeneralStrings::keys().constLast(), PGeneralStrings::yourRestaurantPlaceholder);
}

P_TEST_GUILESS_MAIN(TestGeneralStrings)
#include "test_general_strings.moc"
