#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

// A locale as the interface reads it: a language code, an optional script code and an optional
// region (country) code. The codes are kept in canonical form: the language in lower case, the
// script in title case, the region in upper case, and a deprecated language or region subtag
// replaced by its preferred value from the IANA language subtag registry ("iw" -> "he",
// "DD" -> "DE"). Two locales are equal when their canonical codes are.
class PLocale
{
public:
    // The undetermined locale: an empty language code.
    PLocale() = default;
    PLocale(QStringView languageCode, QStringView countryCode = {});

    static PLocale fromSubtags(QStringView languageCode, QStringView scriptCode, QStringView countryCode);
    // Parses a language tag written with "-" or "_" ("pt_BR", "pt-BR", "zh-Hant-TW", "en").
    // A four-letter subtag after the language is the script, a two-letter or three-digit subtag
    // the region; variants, extensions and private-use parts are ignored. Blank text gives the
    // undetermined locale.
    static PLocale fromTag(QStringView tag);
    static PLocale fromQLocale(const QLocale &locale);

    const QString &languageCode() const { return m_language; }
    const QString &scriptCode() const { return m_script; }
    // Empty when the locale has no region.
    const QString &countryCode() const { return m_country; }
    bool hasCountry() const { return !m_country.isEmpty(); }
    bool isUndetermined() const { return m_language.isEmpty(); }

    // The BCP 47 form: language, script and region joined by "-" ("zh-Hant-TW", "de-AT", "en");
    // "und" for the undetermined locale.
    QString toLanguageTag() const;
    QLocale toQLocale() const;

    // Canonical forms of single subtags.
    static QString canonicalLanguageCode(QStringView code);
    static QString canonicalScriptCode(QStringView code);
    static QString canonicalCountryCode(QStringView code);

    friend bool operator==(const PLocale &a, const PLocale &b)
    {
        return a.m_language == b.m_language && a.m_script == b.m_script && a.m_country == b.m_country;
    }
    friend bool operator!=(const PLocale &a, const PLocale &b) { return !(a == b); }

private:
    QString m_language;
    QString m_script;
    QString m_country;
};

// For test output and logs.
QDebug operator<<(QDebug debug, const PLocale &locale);
