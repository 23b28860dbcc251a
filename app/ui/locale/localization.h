#pragma once

#include "app/ui/locale/locale.h"
#include "app/ui/locale/supported_app_language.h"
#include "app/ui/locale/translation_map.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <array>
#include <optional>

class QObject;
class PLocalizationDelegate;

// The localization of one of the interface's locales: the registry of supported languages, the
// rules that turn any locale, language code or tag into one of them, and the lookups of texts
// (plain, with "{name}" placeholders, and with "|"-separated plural forms).
//
// Lookups never fail: a text missing or empty in the locale falls back to US English, then to the
// first text of the map, then to "". Only tpArgs throws, on a text of five or more plural forms.
class PLocalization
{
public:
    static constexpr int supportedLocaleCount = 15;
    using SupportedLocales = std::array<PLocale, supportedLocaleCount>;

    // The tag of the default locale, en-US.
    static constexpr QStringView defaultLocaleTag = u"en-US";

    // The localization of the supported locale that `locale` resolves to (resolveSupportedLocale),
    // so that it always holds one of the supported locales.
    explicit PLocalization(const PLocale &locale);

    const PLocale &locale() const { return m_locale; }

    // ---- registry and rules -------------------------------------------------------------------

    // The supported languages, in their fixed order (a new list on each call).
    static QList<PSupportedAppLanguage> supportedLanguages();
    // Their locales, in the same order.
    static SupportedLocales supportedLocales();
    static PLocale defaultLocale();

    // The lower-case canonical language, and when the locale has a region a hyphen and the
    // upper-case canonical region ("de-AT", "en").
    static QString localeTag(const PLocale &locale);
    // A language code or a locale tag written with "-" or "_" -> one of the supported locales;
    // en-US when nothing fits.
    static PLocale localeForLanguageCode(QStringView code);
    static QString localeTagForLanguageCode(QStringView code);
    static PLocale resolveSupportedLocale(const PLocale &locale);
    // The system's preferred locales, most preferred first -> one of the supported locales. An
    // exact match (language and region) anywhere in the list wins over a language match.
    static PLocale resolveSupportedLocaleList(const QList<PLocale> &preferred);
    // The native name of the supported language the locale resolves to.
    static QString displayNameForLocale(const PLocale &locale);
    // The non-empty text of the map for the locale: under "language_REGION", "language-REGION",
    // then "language"; nothing when none of them holds a non-empty text.
    static std::optional<QString> contentValueForLocale(const PTranslationMap &texts, const PLocale &locale);

    // ---- scope --------------------------------------------------------------------------------

    // The localization that the application provides to the screen `context` (see
    // PLocalizationScope); en-US where none has been provided yet.
    static PLocalization of(const QObject *context);
    // The one delegate, over supportedLocales().
    static const PLocalizationDelegate &delegate();

    // ---- lookups ------------------------------------------------------------------------------

    QString tr(const PTranslationMap &texts) const;
    // tr, then every "{name}" replaced by the text form of args[name] ("null" when missing or null).
    QString trArgs(const PTranslationMap &texts, const QVariantMap &args) const;
    // tr, then the form for `count` chosen from one to four "|"-separated forms (one|other,
    // one|few|other, one|few|many|other) by this locale's plural rules, then trArgs's replacement.
    // Throws PFormatException for five or more forms.
    QString tpArgs(const PTranslationMap &texts, const QVariantMap &args, qint64 count) const;

    // The placeholder replacement of trArgs on any text.
    static QString replacePlaceholders(const QString &text, const QVariantMap &args);

private:
    PLocale m_locale;
};
