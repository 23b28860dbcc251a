#pragma once

#include "app/ui/locale/locale.h"
#include "app/ui/locale/localization.h"

#include <QList>

// Hands the application root a localization for a locale: it tells which locales the interface
// supports (by language) and creates the localization of the supported locale a locale resolves to.
class PLocalizationDelegate
{
public:
    explicit PLocalizationDelegate(QList<PLocale> supportedLocales);

    const QList<PLocale> &supportedLocales() const { return m_supportedLocales; }

    // True when the locale's language is that of a supported locale; the region is not looked at
    // (en-AU and fr-CA are supported, zh-CN is not).
    bool isSupported(const PLocale &locale) const;
    // The localization of PLocalization::resolveSupportedLocale(locale); ready at once.
    PLocalization load(const PLocale &locale) const;
    // Localizations never need loading again.
    bool shouldReload(const PLocalizationDelegate &old) const;

private:
    QList<PLocale> m_supportedLocales;
};
