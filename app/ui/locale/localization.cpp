/*
 * Implements the registry of supported languages, the rules that map any locale or tag onto it,
 * and the text lookups. A fixed table of fifteen language/region/native-name rows feeds
 * supportedLanguages and supportedLocales. Every resolution path (the constructor,
 * resolveSupportedLocale, displayNameForLocale, the delegate's load) ends in
 * localeForLanguageCode, which reduces a tag to one of those rows. Text lookups start at tr, which
 * tries the held locale, then US English, then the map's first value; trArgs and tpArgs build on
 * tr and both finish in replacePlaceholders, and tpArgs picks a plural form through PPluralRules
 * for the held locale.
 */
#include "app/ui/locale/localization.h"

#include "app/ui/locale/localization_delegate.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/locale/plural_rules.h"
#include "platform/errors/exceptions.h"

#include <QRegularExpression>

namespace {

struct SupportedLanguageData
{
    QStringView language;
    QStringView region;
    QStringView nativeName;
};

// The row order is the order of supportedLanguages and supportedLocales, and firstWithLanguage
// returns the earliest row of a language, so en-GB sits ahead of en-US here; the array bound
// rejects extra rows at compile time.
constexpr SupportedLanguageData supportedLanguageData[PLocalization::supportedLocaleCount] = {
    {u"cs", u"CZ", u"Čeština"},
    {u"da", u"DK", u"Dansk"},
    {u"nl", u"NL", u"Nederlands"},
    {u"en", u"GB", u"English (UK)"},
    {u"en", u"US", u"English (US)"},
    {u"fr", u"FR", u"Français"},
    {u"de", u"DE", u"Deutsch"},
    {u"el", u"GR", u"Ελληνικά"},
    {u"it", u"IT", u"Italiano"},
    {u"pl", u"PL", u"Polski"},
    {u"pt", u"PT", u"Português"},
    {u"pt", u"BR", u"Português (Brasil)"},
    {u"ru", u"RU", u"Русский"},
    {u"es", u"ES", u"Español"},
    {u"sv", u"SE", u"Svenska"},
};

// Thrown by tpArgs together with the offending text.
const QString pluralFormsMessage = QStringLiteral("Plural translations require one to four pipe-separated forms");

// A name in braces, shortest match, not across line breaks.
const QRegularExpression &placeholderPattern()
{
    // Built once on first use. The lazy "*?" makes "{a}{b}" two matches, "a" and "b"; in "{{x}}"
    // the match runs from the first brace to the first closing one, capturing "{x" and leaving the
    // last "}" as text. A brace not closed on the same line is not a placeholder.
    static const QRegularExpression pattern(QStringLiteral("\\{([^\\n\\r\\x{2028}\\x{2029}]*?)\\}"));
    return pattern;
}

// An invalid or null value and a string list get their own forms ("null", "[a, b]"); anything else
// goes through QVariant::toString, which gives an empty string for types it cannot convert.
QString textForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::QStringList)
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    return value.toString();
}

// Compares language codes exactly, so callers pass them lower-cased; the pointer points into
// `locales` and is valid only while that array lives.
const PLocale *firstWithLanguage(const PLocalization::SupportedLocales &locales, QStringView language)
{
    for (const PLocale &locale : locales) {
        if (locale.languageCode() == language)
            return &locale;
    }
    return nullptr;
}

} // namespace

// Resolving here means m_locale is always one of the table's locales, which tr and tpArgs rely on.
PLocalization::PLocalization(const PLocale &locale)
    : m_locale(resolveSupportedLocale(locale))
{
}

QList<PSupportedAppLanguage> PLocalization::supportedLanguages()
{
    QList<PSupportedAppLanguage> languages;
    languages.reserve(supportedLocaleCount);
    for (const SupportedLanguageData &data : supportedLanguageData)
        languages.append(PSupportedAppLanguage(PLocale(data.language, data.region), data.nativeName.toString()));
    return languages;
}

PLocalization::SupportedLocales PLocalization::supportedLocales()
{
    SupportedLocales locales;
    for (int i = 0; i < supportedLocaleCount; ++i)
        locales[i] = PLocale(supportedLanguageData[i].language, supportedLanguageData[i].region);
    return locales;
}

PLocale PLocalization::defaultLocale()
{
    return PLocale(u"en", u"US");
}

QString PLocalization::localeTag(const PLocale &locale)
{
    QString tag = locale.languageCode().toLower();
    if (locale.hasCountry())
        tag += QLatin1Char('-') + locale.countryCode().toUpper();
    return tag;
}

PLocale PLocalization::localeForLanguageCode(QStringView code)
{
    // Trims and unifies separators before splitting: " pt_br " becomes "pt-br", then ["pt", "br"];
    // empty parts are skipped, so "" or "--" falls to en-US.
    const QString normalized = code.trimmed().toString().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList parts = normalized.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return defaultLocale();

    const QString language = parts.at(0).toLower();
    const SupportedLocales locales = supportedLocales();
    // Only the first two parts count, so "en-US-x" still matches en-US exactly.
    if (parts.size() >= 2) {
        // A script in second place (zh-Hant-TW) is read as a region too, and matches nothing.
        const QString region = parts.at(1).toUpper();
        for (const PLocale &locale : locales) {
            if (locale.languageCode() == language && locale.countryCode().toUpper() == region)
                return locale;
        }
    }

    // Language-only or unmatched-region fallbacks. "en-AU" finds no AU row and lands here on
    // en-US; without this line firstWithLanguage would pick en-GB, the earlier row.
    if (language == u"en")
        return defaultLocale();
    if (language == u"de")
        return PLocale(u"de", u"DE");
    if (language == u"pt")
        return PLocale(u"pt", u"PT");
    // Every other supported language has a single row, so "fr-CA" gives fr-FR; an unsupported
    // language such as "zh" ends on en-US.
    if (const PLocale *locale = firstWithLanguage(locales, language))
        return *locale;
    return defaultLocale();
}

QString PLocalization::localeTagForLanguageCode(QStringView code)
{
    return localeTag(localeForLanguageCode(code));
}

PLocale PLocalization::resolveSupportedLocale(const PLocale &locale)
{
    // Round-trips through the tag, so a supported locale maps to itself and fr-CA maps to fr-FR.
    return localeForLanguageCode(localeTag(locale));
}

PLocale PLocalization::resolveSupportedLocaleList(const QList<PLocale> &preferred)
{
    const SupportedLocales locales = supportedLocales();

    // First pass, exact language and region only, skipping region-less candidates. For [de-AT,
    // en-GB] this returns en-GB even though de-AT is preferred.
    for (const PLocale &candidate : preferred) {
        if (!candidate.hasCountry())
            continue;
        const QString language = candidate.languageCode().toLower();
        const QString region = candidate.countryCode().toUpper();
        for (const PLocale &locale : locales) {
            if (locale.languageCode().toLower() == language && locale.countryCode().toUpper() == region)
                return locale;
        }
    }

    // Second pass: the first candidate whose language is supported at all. [de-AT] gives de-DE; an
    // empty list or one with no supported language gives en-US.
    for (const PLocale &candidate : preferred) {
        // firstWithLanguage is only a membership test; the result comes from
        // localeForLanguageCode, so en-AU yields en-US, not the first en row.
        if (firstWithLanguage(locales, candidate.languageCode().toLower()))
            return localeForLanguageCode(localeTag(candidate));
    }

    return defaultLocale();
}

QString PLocalization::displayNameForLocale(const PLocale &locale)
{
    // Resolved first, so the comparison is against table rows; the tag is returned only when no
    // row compares equal.
    const PLocale resolved = resolveSupportedLocale(locale);
    for (const PSupportedAppLanguage &language : supportedLanguages()) {
        if (language.locale() == resolved)
            return language.nativeName();
    }
    return localeTag(resolved);
}

std::optional<QString> PLocalization::contentValueForLocale(const PTranslationMap &texts, const PLocale &locale)
{
    const QString language = locale.languageCode().toLower();
    const QString region = locale.countryCode().toUpper();
    // An empty string counts as missing, so a blank translation falls through to the next key: for
    // pt-BR with {"pt": "x", "pt_BR": ""} the result is "x".
    const auto nonEmpty = [&texts](const QString &key) -> std::optional<QString> {
        std::optional<QString> text = texts.value(key);
        if (text && !text->isEmpty())
            return text;
        return std::nullopt;
    };

    // Without a region only the bare language key is tried; a region-less locale never reads
    // "pt_PT" or "pt-BR".
    if (!region.isEmpty()) {
        if (auto text = nonEmpty(language + QLatin1Char('_') + region))
            return text;
        if (auto text = nonEmpty(language + QLatin1Char('-') + region))
            return text;
    }
    return nonEmpty(language);
}

PLocalization PLocalization::of(const QObject *context)
{
    Q_UNUSED(context) // the application's scope covers every screen
    if (std::optional<PLocalization> current = PLocalizationScope::current())
        return *current;
    return PLocalization(defaultLocale());
}

const PLocalizationDelegate &PLocalization::delegate()
{
    // Created on the first call and kept for the rest of the process; every caller gets the same
    // instance.
    static const PLocalizationDelegate instance([] {
        const SupportedLocales locales = supportedLocales();
        return QList<PLocale>(locales.begin(), locales.end());
    }());
    return instance;
}

QString PLocalization::tr(const PTranslationMap &texts) const
{
    if (std::optional<QString> text = contentValueForLocale(texts, m_locale))
        return *text;
    // The second try reads the en-US keys ("en_US", "en-US", then "en"), whatever the held locale
    // is.
    if (std::optional<QString> text = contentValueForLocale(texts, defaultLocale()))
        return *text;
    if (std::optional<QString> text = texts.firstValue())
        return *text;
    return QString();
}

QString PLocalization::trArgs(const PTranslationMap &texts, const QVariantMap &args) const
{
    return replacePlaceholders(tr(texts), args);
}

QString PLocalization::tpArgs(const PTranslationMap &texts, const QVariantMap &args, qint64 count) const
{
    const QString text = tr(texts);
    // Every "|" splits, with no escaping, so a text that shows a literal pipe is read as plural
    // forms.
    const QStringList forms = text.split(QLatin1Char('|'));
    // A single form ignores `count` entirely.
    if (forms.size() == 1)
        return replacePlaceholders(forms.at(0), args);
    if (forms.size() > 4)
        throw PFormatException(pluralFormsMessage, text);

    const QString &one = forms.at(0);
    // The forms map by count: two are one|other, with few and many absent so both fall back to
    // other; three are one|few|other, where many takes forms[2] and so equals other; four fill all
    // slots.
    const std::optional<QString> few = forms.size() >= 3 ? std::optional<QString>(forms.at(1)) : std::nullopt;
    const std::optional<QString> many = forms.size() >= 3 ? std::optional<QString>(forms.at(2)) : std::nullopt;
    const QString &other = forms.size() == 2 ? forms.at(1) : forms.constLast();

    QString chosen;
    // A count of exactly 1 takes the first form before any rule runs.
    if (count == 1) {
        chosen = one;
    } else {
        // Two and Few share the few form and Zero shares other. Traces: Czech 3 is Few, so
        // "kus|kusy|kusů" gives "kusy"; French 0 is One and takes the first form; Polish 5 is Many
        // and takes the many form, or other when only two forms exist.
        switch (PPluralRules::category(m_locale, count)) {
        case PPluralRules::Category::One:
            chosen = one;
            break;
        case PPluralRules::Category::Two:
        case PPluralRules::Category::Few:
            chosen = few.value_or(other);
            break;
        case PPluralRules::Category::Many:
            chosen = many.value_or(other);
            break;
        case PPluralRules::Category::Zero:
        case PPluralRules::Category::Other:
            chosen = other;
            break;
        }
    }
    return replacePlaceholders(chosen, args);
}

QString PLocalization::replacePlaceholders(const QString &text, const QVariantMap &args)
{
    // Without any "{" the text is returned as is, with no regex work.
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Text between matches, a lone "{" included, is copied unchanged.
        result += QStringView(text).mid(last, match.capturedStart() - last);
        const auto value = args.constFind(match.captured(1));
        // A missing key prints "null" just like a null value: "{n} files" with no n gives "null
        // files". Matching runs on the original text, so an inserted value is never scanned for
        // placeholders again.
        result += value == args.constEnd() ? QStringLiteral("null") : textForm(*value);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}
