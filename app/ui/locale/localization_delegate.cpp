/*
 * Wraps a locale list for the localization root: support is checked by language alone, loading
 * defers to PLocalization's resolution, and nothing is ever reloaded.
 */
#include "app/ui/locale/localization_delegate.h"

PLocalizationDelegate::PLocalizationDelegate(QList<PLocale> supportedLocales)
    : m_supportedLocales(std::move(supportedLocales))
{
}

bool PLocalizationDelegate::isSupported(const PLocale &locale) const
{
    // Linear scan; an empty list supports nothing.
    for (const PLocale &supported : m_supportedLocales) {
        if (supported.languageCode() == locale.languageCode())
            return true;
    }
    return false;
}

PLocalization PLocalizationDelegate::load(const PLocale &locale) const
{
    return PLocalization(PLocalization::resolveSupportedLocale(locale));
}

bool PLocalizationDelegate::shouldReload(const PLocalizationDelegate &old) const
{
    Q_UNUSED(old)
    return false;
}
