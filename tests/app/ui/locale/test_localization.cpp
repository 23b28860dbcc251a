/*
 * Checks PLocalization: the ordered list of supported languages, how locale tags are formatted,
 * how single codes and host locale lists resolve to a supported locale with en-US as the last
 * resort, the key order used to pick text from a translation map, {name} placeholder substitution,
 * and plural form selection by count. The plural helper stores a text under en_US, the fallback
 * key that each locale reaches once its own keys are missing. init clears PLocalizationScope
 * before each test, so of() has no scope to find.
 */
#include "app/ui/locale/localization.h"

#include "app/ui/locale/localization_scope.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Any locale that has no key of its own falls back to this en_US entry, so one map serves every
// tag in the plural tests.
PTranslationMap plural(const QString &text)
{
    return PTranslationMap{{u"en_US"_s, text}};
}

} // namespace

class TestLocalization : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void supportedLanguages();
    void supportedLocalesFollowLanguages();
    void defaultLocaleTag();

    void localeTag_data();
    void localeTag();
    void localeForLanguageCode_data();
    void localeForLanguageCode();
    void resolveSupportedLocale_data();
    void resolveSupportedLocale();
    void resolveSupportedLocaleList_data();
    void resolveSupportedLocaleList();
    void displayNameForLocale_data();
    void displayNameForLocale();
    void everyRuleEndsInSupportedLocale();

    void contentValueForLocale_data();
    void contentValueForLocale();
    void trLookupOrder_data();
    void trLookupOrder();
    void constructorResolves();

    void trArgs_data();
    void trArgs();
    void trArgsDoesNotExpandValues();

    void tpArgs_data();
    void tpArgs();
    void tpArgsRejectsFiveForms();

    void ofWithoutScopeIsUsEnglish();
};

void TestLocalization::init()
{
    PLocalizationScope::clear();
}

// The comparison is index by index, so the order of the list matters as well as the tags and
// native names.
void TestLocalization::supportedLanguages()
{
    const QList<PSupportedAppLanguage> languages = PLocalization::supportedLanguages();
    const QList<std::pair<QString, QString>> expected = {
        {u"cs-CZ"_s, u"Čeština"_s},   {u"da-DK"_s, u"Dansk"_s},
        {u"nl-NL"_s, u"Nederlands"_s}, {u"en-GB"_s, u"English (UK)"_s},
        {u"en-US"_s, u"English (US)"_s}, {u"fr-FR"_s, u"Français"_s},
        {u"de-DE"_s, u"Deutsch"_s},   {u"el-GR"_s, u"Ελληνικά"_s},
        {u"it-IT"_s, u"Italiano"_s},  {u"pl-PL"_s, u"Polski"_s},
        {u"pt-PT"_s, u"Português"_s}, {u"pt-BR"_s, u"Português (Brasil)"_s},
        {u"ru-RU"_s, u"Русский"_s},   {u"es-ES"_s, u"Español"_s},
        {u"sv-SE"_s, u"Svenska"_s},
    };
    QCOMPARE(languages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(PLocalization::localeTag(languages.at(i).locale()), expected.at(i).first);
        QCOMPARE(languages.at(i).nativeName(), expected.at(i).second);
    }
}

// supportedLocales must list the same locales as supportedLanguages, in the same order.
void TestLocalization::supportedLocalesFollowLanguages()
{
    const PLocalization::SupportedLocales locales = PLocalization::supportedLocales();
    const QList<PSupportedAppLanguage> languages = PLocalization::supportedLanguages();
    QCOMPARE(qsizetype(locales.size()), languages.size());
    for (qsizetype i = 0; i < languages.size(); ++i)
        QCOMPARE(locales.at(i), languages.at(i).locale());
}

void TestLocalization::defaultLocaleTag()
{
    QCOMPARE(PLocalization::defaultLocaleTag, u"en-US"_s);
    QCOMPARE(PLocalization::localeTag(PLocalization::defaultLocale()), u"en-US"_s);
}

void TestLocalization::localeTag_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("tag");

    // localeTag lowercases the language, uppercases the region, replaces deprecated codes (DD
    // becomes DE, iw becomes he), and leaves out an empty region.
    QTest::newRow("no region") << "de" << "" << "de";
    QTest::newRow("case") << "DE" << "at" << "de-AT";
    QTest::newRow("deprecated region") << "de" << "DD" << "de-DE";
    QTest::newRow("deprecated language") << "iw" << "IL" << "he-IL";
    QTest::newRow("pt-BR") << "pt" << "BR" << "pt-BR";
}

void TestLocalization::localeTag()
{
    QFETCH(QString, language);
    QFETCH(QString, region);
    QFETCH(QString, tag);
    QCOMPARE(PLocalization::localeTag(PLocale(language, region)), tag);
}

void TestLocalization::localeForLanguageCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tag");

    // Blank or separator-only codes give en-US. A language alone takes its listed region (pt gives
    // pt-PT, en gives en-US). An unsupported region falls back to the language's own locale (fr-CA
    // gives fr-FR). Only the second part is read as a region, so Latn in pt-Latn-BR makes it
    // pt-PT. Unlike localeTag, this path does not canonicalise iw.
    QTest::newRow("empty") << "" << "en-US";
    QTest::newRow("blank") << "  \t " << "en-US";
    QTest::newRow("only separators") << "-_-" << "en-US";
    QTest::newRow("de") << "de" << "de-DE";
    QTest::newRow("de_AT") << "de_AT" << "de-DE";
    QTest::newRow("de-AT") << "de-AT" << "de-DE";
    QTest::newRow("pt") << "pt" << "pt-PT";
    QTest::newRow("pt_BR") << "pt_BR" << "pt-BR";
    QTest::newRow("pt-br") << "pt-br" << "pt-BR";
    QTest::newRow("en") << "en" << "en-US";
    QTest::newRow("en-GB") << "en-GB" << "en-GB";
    QTest::newRow("EN-gb with blanks") << " EN-gb " << "en-GB";
    QTest::newRow("en-AU") << "en-AU" << "en-US";
    QTest::newRow("fr-CA") << "fr-CA" << "fr-FR";
    QTest::newRow("es-MX") << "es-MX" << "es-ES";
    QTest::newRow("sv") << "sv" << "sv-SE";
    QTest::newRow("cs") << "cs" << "cs-CZ";
    QTest::newRow("el_GR") << "el_GR" << "el-GR";
    QTest::newRow("zh-CN") << "zh-CN" << "en-US";
    QTest::newRow("iw not canonicalised") << "iw" << "en-US";
    QTest::newRow("script in second place") << "pt-Latn-BR" << "pt-PT";
    QTest::newRow("extra parts") << "ru_RU_x" << "ru-RU";
}

void TestLocalization::localeForLanguageCode()
{
    QFETCH(QString, code);
    QFETCH(QString, tag);
    QCOMPARE(PLocalization::localeTag(PLocalization::localeForLanguageCode(code)), tag);
    // The tag-returning shortcut must agree with formatting the resolved locale.
    QCOMPARE(PLocalization::localeTagForLanguageCode(code), tag);
}

void TestLocalization::resolveSupportedLocale_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("tag");

    // Resolution here does canonicalise: fr with the deprecated region FX gives fr-FR.
    QTest::newRow("supported") << "it" << "IT" << "it-IT";
    QTest::newRow("other region") << "de" << "CH" << "de-DE";
    QTest::newRow("language only") << "pt" << "" << "pt-PT";
    QTest::newRow("deprecated region") << "fr" << "FX" << "fr-FR";
    QTest::newRow("unsupported") << "ja" << "JP" << "en-US";
}

void TestLocalization::resolveSupportedLocale()
{
    QFETCH(QString, language);
    QFETCH(QString, region);
    QFETCH(QString, tag);
    QCOMPARE(PLocalization::localeTag(PLocalization::resolveSupportedLocale(PLocale(language, region))), tag);
}

void TestLocalization::resolveSupportedLocaleList_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("tag");

    // An exact supported match anywhere in the list beats an earlier language-only match; with no
    // exact match, the first entry whose language is supported wins; otherwise the result is
    // en-US. For pt then en-GB, bare pt is not exact, so en-GB wins. For ja-JP, de-AT, fr-CA there
    // is no exact match and ja is unsupported, so de gives de-DE.
    QTest::newRow("en-AU") << QStringList{u"en-AU"_s} << "en-US";
    QTest::newRow("exact match later wins") << QStringList{u"de-AT"_s, u"fr-FR"_s} << "fr-FR";
    QTest::newRow("ja-JP") << QStringList{u"ja-JP"_s} << "en-US";
    QTest::newRow("empty") << QStringList{} << "en-US";
    QTest::newRow("pt") << QStringList{u"pt"_s} << "pt-PT";
    QTest::newRow("first language match") << QStringList{u"ja-JP"_s, u"de-AT"_s, u"fr-CA"_s} << "de-DE";
    QTest::newRow("first exact match") << QStringList{u"pt-BR"_s, u"en-GB"_s} << "pt-BR";
    QTest::newRow("language without region is not exact") << QStringList{u"pt"_s, u"en-GB"_s} << "en-GB";
    // zh and sr are unsupported, and nl-BE matches only by language, so the result is nl-NL.
    QTest::newRow("script subtag") << QStringList{u"zh-Hant-TW"_s, u"sr-Latn-RS"_s, u"nl-BE"_s} << "nl-NL";
    QTest::newRow("deprecated region") << QStringList{u"de-DD"_s} << "de-DE";
}

void TestLocalization::resolveSupportedLocaleList()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, tag);
    QList<PLocale> locales;
    for (const QString &entry : preferred)
        locales.append(PLocale::fromTag(entry));
    QCOMPARE(PLocalization::localeTag(PLocalization::resolveSupportedLocaleList(locales)), tag);
}

void TestLocalization::displayNameForLocale_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");

    // The tag is resolved before the name is looked up, so de-AT shows the de-DE name and ja-JP
    // shows English (US).
    QTest::newRow("de-AT") << "de-AT" << "Deutsch";
    QTest::newRow("ja-JP") << "ja-JP" << "English (US)";
    QTest::newRow("en") << "en" << "English (US)";
    QTest::newRow("en-GB") << "en-GB" << "English (UK)";
    QTest::newRow("pt-BR") << "pt-BR" << "Português (Brasil)";
    QTest::newRow("el") << "el" << "Ελληνικά";
}

void TestLocalization::displayNameForLocale()
{
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QCOMPARE(PLocalization::displayNameForLocale(PLocale::fromTag(tag)), name);
}

void TestLocalization::everyRuleEndsInSupportedLocale()
{
    const PLocalization::SupportedLocales supported = PLocalization::supportedLocales();
    const auto isSupported = [&supported](const PLocale &locale) {
        return std::find(supported.begin(), supported.end(), locale) != supported.end();
    };
    // Covers an empty code, an unknown language, an unknown region, a script subtag, mixed case, a
    // lone separator and digits; each of the three resolvers must return a member of the supported
    // list.
    for (const QString &code : {u""_s, u"xx"_s, u"de-XX"_s, u"zh-Hant-TW"_s, u"EN_us"_s, u"-"_s, u"123"_s}) {
        QVERIFY2(isSupported(PLocalization::localeForLanguageCode(code)), qPrintable(code));
        QVERIFY2(isSupported(PLocalization::resolveSupportedLocale(PLocale::fromTag(code))), qPrintable(code));
        QVERIFY2(isSupported(PLocalization::resolveSupportedLocaleList({PLocale::fromTag(code)})), qPrintable(code));
    }
}

void TestLocalization::contentValueForLocale_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("entries"); // key=text pairs
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("found");

    // Lookup order is language_REGION, then language-REGION, then language alone, skipping empty
    // texts. A locale without a region consults only the language key. There is no en_US fallback
    // here, so a miss gives nullopt. Tags are canonicalised first, so iw-IL finds he_IL. Keys
    // match case-sensitively.
    QTest::newRow("underscore key") << "de-AT" << QStringList{u"de=c"_s, u"de-AT=b"_s, u"de_AT=a"_s} << "a" << true;
    QTest::newRow("hyphen key") << "de-AT" << QStringList{u"de=c"_s, u"de-AT=b"_s} << "b" << true;
    QTest::newRow("empty underscore key skipped") << "de-AT" << QStringList{u"de_AT="_s, u"de-AT=b"_s} << "b" << true;
    QTest::newRow("language") << "de-AT" << QStringList{u"de_DE=x"_s, u"de=c"_s} << "c" << true;
    QTest::newRow("language of a locale without region") << "de" << QStringList{u"de_DE=x"_s, u"de=c"_s} << "c" << true;
    QTest::newRow("region ignored without region") << "de" << QStringList{u"de_DE=x"_s} << "" << false;
    QTest::newRow("all empty") << "de-AT" << QStringList{u"de_AT="_s, u"de-AT="_s, u"de="_s} << "" << false;
    QTest::newRow("other language only") << "de-AT" << QStringList{u"en_US=e"_s} << "" << false;
    QTest::newRow("deprecated codes canonical") << "iw-IL" << QStringList{u"iw_IL=old"_s, u"he_IL=new"_s} << "new" << true;
    QTest::newRow("keys are case sensitive") << "de-AT" << QStringList{u"DE_at=x"_s} << "" << false;
}

void TestLocalization::contentValueForLocale()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QFETCH(bool, found);

    PTranslationMap texts;
    for (const QString &entry : entries)
        texts.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    const std::optional<QString> value = PLocalization::contentValueForLocale(texts, PLocale::fromTag(tag));
    QCOMPARE(value.has_value(), found);
    if (found)
        QCOMPARE(*value, expected);
}

void TestLocalization::trLookupOrder_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");

    // tr tries the current locale's underscore, hyphen and language keys, then en_US, en-US and
    // en, skipping empty texts. After that it returns the first entry, it here, even if that text
    // is empty. An empty map gives an empty string.
    const QStringList full{u"de_DE=a"_s, u"de-DE=b"_s, u"de=c"_s, u"en_US=e"_s, u"en-US=f"_s, u"en=g"_s};
    QTest::newRow("language_COUNTRY") << "de-DE" << full << "a";
    QTest::newRow("language-COUNTRY") << "de-DE" << QStringList{u"de_DE="_s, u"de-DE=b"_s, u"de=c"_s, u"en_US=e"_s} << "b";
    QTest::newRow("language") << "de-DE" << QStringList{u"de_DE="_s, u"de=c"_s, u"en_US=e"_s} << "c";
    QTest::newRow("empty current text shows en_US") << "de-DE" << QStringList{u"de_DE="_s, u"en_US=e"_s} << "e";
    QTest::newRow("missing current text shows en_US") << "fr-FR" << full << "e";
    QTest::newRow("en-US key") << "fr-FR" << QStringList{u"en_US="_s, u"en-US=f"_s, u"en=g"_s} << "f";
    QTest::newRow("en key") << "fr-FR" << QStringList{u"it=i"_s, u"en=g"_s} << "g";
    QTest::newRow("first text") << "fr-FR" << QStringList{u"it=i"_s, u"es=s"_s} << "i";
    QTest::newRow("first text even if empty") << "fr-FR" << QStringList{u"it="_s, u"es=s"_s} << "";
    QTest::newRow("empty map") << "fr-FR" << QStringList{} << "";
    QTest::newRow("pt-BR own text") << "pt-BR" << QStringList{u"pt_PT=pt"_s, u"pt_BR=br"_s} << "br";
    QTest::newRow("pt-BR falls to language") << "pt-BR" << QStringList{u"pt_PT=pt"_s, u"pt=p"_s} << "p";
    // en-GB reaches its own language key en before the en_US fallback, so it shows "en" rather
    // than "us".
    QTest::newRow("en-GB does not take en_US first") << "en-GB" << QStringList{u"en_US=us"_s, u"en=en"_s} << "en";
}

void TestLocalization::trLookupOrder()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);

    PTranslationMap texts;
    for (const QString &entry : entries)
        texts.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    const PLocalization localization(PLocale::fromTag(tag));
    QCOMPARE(localization.tr(texts), expected);
    // trArgs with no arguments must pick the same text as tr.
    QCOMPARE(localization.trArgs(texts, {}), expected);
}

void TestLocalization::constructorResolves()
{
    // The constructor stores the resolved locale: de-AT becomes de-DE, unsupported ja-JP becomes
    // en-US, and supported pt-BR is kept.
    QCOMPARE(PLocalization(PLocale(u"de", u"AT")).locale(), PLocale(u"de", u"DE"));
    QCOMPARE(PLocalization(PLocale(u"ja", u"JP")).locale(), PLocale(u"en", u"US"));
    QCOMPARE(PLocalization(PLocale(u"pt", u"BR")).locale(), PLocale(u"pt", u"BR"));
}

void TestLocalization::trArgs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("args");
    QTest::addColumn<QString>("expected");

    // A missing, null or nullptr value prints "null", but an empty string prints nothing. Numbers
    // and booleans print as text (1.5, true). A name is taken verbatim between the nearest braces,
    // blanks included, and a match never spans a newline. An unclosed brace stays as written, and
    // {} is looked up as the empty name.
    QTest::newRow("value") << "{n}d ago" << QVariantMap{{u"n"_s, 3}} << "3d ago";
    QTest::newRow("missing value") << "{n}d ago" << QVariantMap{} << "nulld ago";
    QTest::newRow("null value") << "{n}d ago" << QVariantMap{{u"n"_s, QVariant()}} << "nulld ago";
    QTest::newRow("nullptr value") << "{n}d ago" << QVariantMap{{u"n"_s, QVariant::fromValue(nullptr)}} << "nulld ago";
    QTest::newRow("empty text value is not null") << "[{n}]" << QVariantMap{{u"n"_s, u""_s}} << "[]";
    QTest::newRow("several") << "{day}/{month}/{year} at {hour}:{minute}"
                             << QVariantMap{{u"day"_s, 5}, {u"month"_s, 3}, {u"year"_s, 2024}, {u"hour"_s, u"09"_s}, {u"minute"_s, u"07"_s}}
                             << "5/3/2024 at 09:07";
    QTest::newRow("same name twice") << "{a} and {a}" << QVariantMap{{u"a"_s, u"x"_s}} << "x and x";
    QTest::newRow("adjacent") << "{a}{b}" << QVariantMap{{u"a"_s, 1}, {u"b"_s, 2}} << "12";
    QTest::newRow("value types") << "{s} {d} {b}" << QVariantMap{{u"s"_s, u"text"_s}, {u"d"_s, 1.5}, {u"b"_s, true}}
                                 << "text 1.5 true";
    QTest::newRow("extra arguments ignored") << "{a}" << QVariantMap{{u"a"_s, 1}, {u"b"_s, 2}} << "1";
    QTest::newRow("no braces") << "Save" << QVariantMap{{u"a"_s, 1}} << "Save";
    QTest::newRow("unclosed brace") << "{a" << QVariantMap{{u"a"_s, 1}} << "{a";
    QTest::newRow("empty name") << "{}" << QVariantMap{} << "null";
    QTest::newRow("not across lines") << "{a\nb} {c}" << QVariantMap{{u"c"_s, 1}} << "{a\nb} 1";
    // The shortest match applies: "{a}" is replaced by 1 and the trailing "b}" stays, giving
    // "1b}".
    QTest::newRow("shortest match") << "{a}b}" << QVariantMap{{u"a"_s, 1}} << "1b}";
    QTest::newRow("name with blanks kept") << "{ a }" << QVariantMap{{u" a "_s, 1}} << "1";
}

void TestLocalization::trArgs()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, args);
    QFETCH(QString, expected);

    const PLocalization localization(PLocalization::defaultLocale());
    QCOMPARE(localization.trArgs(plural(text), args), expected);
    // The static replacePlaceholders must give the same output as trArgs over the en_US entry.
    QCOMPARE(PLocalization::replacePlaceholders(text, args), expected);
}

void TestLocalization::trArgsDoesNotExpandValues()
{
    const PLocalization localization(PLocalization::defaultLocale());
    const QVariantMap args{{u"a"_s, u"{b}"_s}, {u"b"_s, u"x"_s}};
    // Substitution is a single pass: the inserted "{b}" is not expanded again, giving "{b}-x".
    QCOMPARE(localization.trArgs(plural(u"{a}-{b}"_s), args), u"{b}-x"_s);
}

void TestLocalization::tpArgs_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");

    // Adds one row per count, named by tag, text and count, such as "ru-RU a|b 21".
    const auto rows = [](const QString &tag, const QString &text, const QList<std::pair<qint64, QString>> &cases) {
        for (const auto &[count, expected] : cases)
            QTest::addRow("%s %s %lld", qPrintable(tag), qPrintable(text), count) << tag << text << count << expected;
    };

    // one form: chosen for every count
    rows(u"en-US"_s, u"a"_s, {{0, u"a"_s}, {1, u"a"_s}, {5, u"a"_s}});
    // A single form is returned for every count, even where Russian would pick few or many.
    rows(u"ru-RU"_s, u"a"_s, {{2, u"a"_s}, {11, u"a"_s}});
    // two forms: one|other
    rows(u"en-US"_s, u"a|b"_s, {{1, u"a"_s}, {0, u"b"_s}, {2, u"b"_s}, {21, u"b"_s}});
    // French treats 0 as one. Brazilian Portuguese does too, while pt-PT sends 0 to other (the
    // second form).
    rows(u"fr-FR"_s, u"a|b"_s, {{0, u"a"_s}, {1, u"a"_s}, {2, u"b"_s}, {1000000, u"b"_s}});
    rows(u"pt-BR"_s, u"a|b"_s, {{0, u"a"_s}, {2, u"b"_s}});
    rows(u"pt-PT"_s, u"a|b"_s, {{0, u"b"_s}, {1, u"a"_s}});
    rows(u"cs-CZ"_s, u"a|b"_s, {{3, u"b"_s}, {1, u"a"_s}}); // few falls to other
    // With two forms, Russian 21 takes one, while 22 (few) and 5 (many) fall to other.
    rows(u"ru-RU"_s, u"a|b"_s, {{21, u"a"_s}, {22, u"b"_s}, {5, u"b"_s}});
    // three forms: one|few|other, with many = other
    rows(u"ru-RU"_s, u"a|b|c"_s,
         {{1, u"a"_s}, {21, u"a"_s}, {2, u"b"_s}, {22, u"b"_s}, {0, u"c"_s}, {5, u"c"_s}, {11, u"c"_s}});
    // With three forms, many counts as other, so Czech 5 and 0 give c while 2 to 4 give b; Italian
    // and English send 2 to other.
    rows(u"cs-CZ"_s, u"a|b|c"_s, {{1, u"a"_s}, {2, u"b"_s}, {4, u"b"_s}, {5, u"c"_s}, {0, u"c"_s}});
    rows(u"it-IT"_s, u"a|b|c"_s, {{1, u"a"_s}, {2, u"c"_s}, {2000000, u"c"_s}});
    rows(u"en-GB"_s, u"a|b|c"_s, {{1, u"a"_s}, {2, u"c"_s}});
    // four forms: one|few|many|other
    rows(u"pl-PL"_s, u"a|b|c|d"_s,
         {{1, u"a"_s}, {3, u"b"_s}, {22, u"b"_s}, {5, u"c"_s}, {0, u"c"_s}, {12, u"c"_s}, {21, u"c"_s}});
    // French and Spanish send large round counts such as 1000000 and 3000000 to many (c), while
    // German has no many case, so 1000000 gives other (d).
    rows(u"fr-FR"_s, u"a|b|c|d"_s, {{0, u"a"_s}, {2, u"d"_s}, {1000000, u"c"_s}});
    rows(u"es-ES"_s, u"a|b|c|d"_s, {{1, u"a"_s}, {0, u"d"_s}, {3000000, u"c"_s}});
    rows(u"cs-CZ"_s, u"a|b|c|d"_s, {{3, u"b"_s}, {5, u"d"_s}});
    rows(u"de-DE"_s, u"a|b|c|d"_s, {{1, u"a"_s}, {0, u"d"_s}, {1000000, u"d"_s}});
    // empty forms are forms
    rows(u"en-US"_s, u"a||c"_s, {{2, u"c"_s}});
    rows(u"ru-RU"_s, u"a||c"_s, {{2, u""_s}});
    // placeholders are replaced in the chosen form only
    rows(u"en-US"_s, u"{n} day|{n} days"_s, {{1, u"1 day"_s}, {3, u"3 days"_s}});
}

void TestLocalization::tpArgs()
{
    QFETCH(QString, tag);
    QFETCH(QString, text);
    QFETCH(qint64, count);
    QFETCH(QString, expected);

    const PLocalization localization(PLocale::fromTag(tag));
    // The count both selects the form and fills {n}.
    QCOMPARE(localization.tpArgs(plural(text), {{u"n"_s, count}}, count), expected);
}

// Five or more forms throw a PFormatException whose message is fixed and whose source is the whole
// text, whatever the count, 1 included.
void TestLocalization::tpArgsRejectsFiveForms()
{
    const PLocalization localization(PLocalization::defaultLocale());
    const QString text = u"a|b|c|d|e"_s;
    try {
        localization.tpArgs(plural(text), {}, 2);
        QFAIL("five forms were accepted");
    } catch (const PFormatException &error) {
        QCOMPARE(error.message(), u"Plural translations require one to four pipe-separated forms"_s);
        QCOMPARE(error.source(), text);
    }
    // the count does not matter, 1 included
    QVERIFY_THROWS_EXCEPTION(PFormatException, localization.tpArgs(plural(u"a|b|c|d|e|f"_s), {}, 1));
}

// With the scope cleared in init, of() gives en-US for both a bare widget and nullptr.
void TestLocalization::ofWithoutScopeIsUsEnglish()
{
    QWidget screen;
    QCOMPARE(PLocalization::of(&screen).locale(), PLocale(u"en", u"US"));
    QCOMPARE(PLocalization::of(nullptr).locale(), PLocale(u"en", u"US"));
}

P_TEST_MAIN(TestLocalization)
#include "test_localization.moc"
