#pragma once

#include "app/ui/locale/locale.h"

#include <QString>

// One language of the interface: its locale and the language's name in itself.
class PSupportedAppLanguage
{
public:
    PSupportedAppLanguage(PLocale locale, QString nativeName);

    const PLocale &locale() const { return m_locale; }
    const QString &nativeName() const { return m_nativeName; }

    friend bool operator==(const PSupportedAppLanguage &a, const PSupportedAppLanguage &b)
    {
        return a.m_locale == b.m_locale && a.m_nativeName == b.m_nativeName;
    }

private:
    PLocale m_locale;
    QString m_nativeName;
};
