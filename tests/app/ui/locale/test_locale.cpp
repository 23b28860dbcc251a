/*
 * Checks PLocale: parsing language tags with fromTag(), replacing deprecated language and region
 * codes with their current ones, equality based on those canonical codes, and conversion to and
 * from QLocale. Empty or blank tags and the C locale all map to an undetermined locale whose tag
 * is "und".
 */
#include "app/ui/locale/locale.h"
#include "support/test_main.h"

#include <QTest>

class TestLocale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromTag_data();
    void fromTag();
    void canonicalCodes_data();
    void canonicalCodes();
    void equalityUsesCanonicalCodes();
    void qlocaleRoundTrip_data();
    void qlocaleRoundTrip();
    void cLocaleIsUndetermined();
};

// Each row gives an input tag with the language, script and country codes it must parse to and the
// tag that toLanguageTag() rebuilds from them.
void TestLocale::fromTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("languageTag");

    QTest::newRow("underscore") << "pt_BR" << "pt" << "" << "BR" << "pt-BR";
    QTest::newRow("hyphen") << "pt-BR" << "pt" << "" << "BR" << "pt-BR";
    QTest::newRow("language only") << "en" << "en" << "" << "" << "en";
    // Blanks are trimmed and case is normalized, so "  EN-gb " becomes language en and country GB.
    QTest::newRow("mixed case, blanks") << "  EN-gb " << "en" << "" << "GB" << "en-GB";
    QTest::newRow("script and region") << "zh-Hant-TW" << "zh" << "Hant" << "TW" << "zh-Hant-TW";
    // Scripts are written with an initial capital, so "latn" becomes "Latn".
    QTest::newRow("script lower case") << "sr_latn_rs" << "sr" << "Latn" << "RS" << "sr-Latn-RS";
    QTest::newRow("numeric region") << "es-419" << "es" << "" << "419" << "es-419";
    // Variants, extensions after "-u-" and private-use parts after "-x-" are dropped; in "en-x-US"
    // the US belongs to the private-use part and is not taken as a region.
    QTest::newRow("variant ignored") << "ca-ES-valencia" << "ca" << "" << "ES" << "ca-ES";
    QTest::newRow("extension ignored") << "de-DE-u-co-phonebk" << "de" << "" << "DE" << "de-DE";
    QTest::newRow("private use ignored") << "en-x-US" << "en" << "" << "" << "en";
    // An empty subtag between two hyphens is skipped instead of ending the parse.
    QTest::newRow("empty parts") << "de--AT" << "de" << "" << "AT" << "de-AT";
    QTest::newRow("deprecated language") << "iw-IL" << "he" << "" << "IL" << "he-IL";
    QTest::newRow("deprecated region") << "de_DD" << "de" << "" << "DE" << "de-DE";
    // A tag with no language yields empty codes and the tag "und".
    QTest::newRow("blank") << "   " << "" << "" << "" << "und";
    QTest::newRow("empty") << "" << "" << "" << "" << "und";
}

void TestLocale::fromTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, language);
    QFETCH(QString, script);
    QFETCH(QString, country);
    QFETCH(QString, languageTag);

    const PLocale locale = PLocale::fromTag(tag);
    QCOMPARE(locale.languageCode(), language);
    QCOMPARE(locale.scriptCode(), script);
    QCOMPARE(locale.countryCode(), country);
    // hasCountry() is true exactly when the country code is not empty.
    QCOMPARE(locale.hasCountry(), !country.isEmpty());
    QCOMPARE(locale.toLanguageTag(), languageTag);
}

void TestLocale::canonicalCodes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("canonicalLanguage");
    QTest::addColumn<QString>("canonicalCountry");

    // Each row gives an input language and country with the codes the constructor must store; both
    // two-letter and three-letter deprecated codes are replaced.
    QTest::newRow("in") << "in" << "" << "id" << "";
    QTest::newRow("iw") << "iw" << "IL" << "he" << "IL";
    QTest::newRow("ji") << "ji" << "" << "yi" << "";
    QTest::newRow("jw") << "jw" << "" << "jv" << "";
    QTest::newRow("mo") << "mo" << "MD" << "ro" << "MD";
    QTest::newRow("three letters") << "drw" << "" << "prs" << "";
    QTest::newRow("last of the list") << "yuu" << "" << "yug" << "";
    QTest::newRow("deprecated upper case") << "IW" << "" << "he" << "";
    QTest::newRow("BU") << "my" << "BU" << "my" << "MM";
    QTest::newRow("DD") << "de" << "DD" << "de" << "DE";
    QTest::newRow("FX") << "fr" << "FX" << "fr" << "FR";
    QTest::newRow("TP") << "pt" << "TP" << "pt" << "TL";
    QTest::newRow("YD") << "ar" << "YD" << "ar" << "YE";
    QTest::newRow("ZR") << "fr" << "zr" << "fr" << "CD";
    // Codes that are not deprecated only have their case fixed, and "ilo" shows that a code that
    // is not in the replacement list is kept as given.
    QTest::newRow("case only") << "DE" << "at" << "de" << "AT";
    QTest::newRow("current codes unchanged") << "sv" << "SE" << "sv" << "SE";
    QTest::newRow("similar but not deprecated") << "ilo" << "" << "ilo" << "";
}

void TestLocale::canonicalCodes()
{
    QFETCH(QString, language);
    QFETCH(QString, country);
    QFETCH(QString, canonicalLanguage);
    QFETCH(QString, canonicalCountry);

    const PLocale locale(language, country);
    QCOMPARE(locale.languageCode(), canonicalLanguage);
    QCOMPARE(locale.countryCode(), canonicalCountry);
    // The static helpers apply the same mapping to a single code as the constructor does.
    QCOMPARE(PLocale::canonicalLanguageCode(language), canonicalLanguage);
    QCOMPARE(PLocale::canonicalCountryCode(country), canonicalCountry);
}

void TestLocale::equalityUsesCanonicalCodes()
{
    // Equality compares canonical codes, so a deprecated spelling equals its replacement.
    QCOMPARE(PLocale(u"iw", u"IL"), PLocale(u"he", u"IL"));
    QCOMPARE(PLocale(u"DE", u"at"), PLocale(u"de", u"AT"));
    QCOMPARE(PLocale(u"de", u"DD"), PLocale(u"de", u"DE"));
    QVERIFY(PLocale(u"de", u"AT") != PLocale(u"de"));
    QVERIFY(PLocale(u"pt", u"BR") != PLocale(u"pt", u"PT"));
    // The script takes part in equality, so zh-Hant-TW differs from zh-TW.
    QVERIFY(PLocale::fromTag(u"zh-Hant-TW") != PLocale(u"zh", u"TW"));
    QVERIFY(PLocale().isUndetermined());
}

void TestLocale::qlocaleRoundTrip_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("qlocaleName");
    QTest::addColumn<QString>("roundTrip");

    QTest::newRow("de-DE") << "de-DE" << "de_DE" << "de-DE";
    QTest::newRow("pt-BR") << "pt-BR" << "pt_BR" << "pt-BR";
    QTest::newRow("pt-PT") << "pt-PT" << "pt_PT" << "pt-PT";
    QTest::newRow("el-GR") << "el-GR" << "el_GR" << "el-GR";
    QTest::newRow("en-GB") << "en-GB" << "en_GB" << "en-GB";
    QTest::newRow("cs-CZ") << "cs-CZ" << "cs_CZ" << "cs-CZ";
    // QLocale names carry no script, yet sr-Latn-RS keeps its script on the round trip while
    // zh-Hant-HK comes back without it.
    QTest::newRow("unusual script kept") << "sr-Latn-RS" << "sr_RS" << "sr-Latn-RS";
    QTest::newRow("usual script dropped") << "zh-Hant-HK" << "zh_HK" << "zh-HK";
}

void TestLocale::qlocaleRoundTrip()
{
    QFETCH(QString, tag);
    QFETCH(QString, qlocaleName);
    QFETCH(QString, roundTrip);

    const QLocale qlocale = PLocale::fromTag(tag).toQLocale();
    QCOMPARE(qlocale.name(), qlocaleName);
    QCOMPARE(PLocale::fromQLocale(qlocale).toLanguageTag(), roundTrip);
}

void TestLocale::cLocaleIsUndetermined()
{
    QVERIFY(PLocale::fromQLocale(QLocale::c()).isUndetermined());
    // Both an undetermined locale and the unknown codes zz and ZZ convert to QLocale::c().
    QCOMPARE(PLocale().toQLocale(), QLocale::c());
    QCOMPARE(PLocale(u"zz", u"ZZ").toQLocale(), QLocale::c());
}

P_TEST_GUILESS_MAIN(TestLocale)
#include "test_locale.moc"
