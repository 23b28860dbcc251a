/*
 * Stores the locale and native name by moving them in.
 */
#include "app/ui/locale/supported_app_language.h"

PSupportedAppLanguage::PSupportedAppLanguage(PLocale locale, QString nativeName)
    : m_locale(std::move(locale))
    , m_nativeName(std::move(nativeName))
{
}
