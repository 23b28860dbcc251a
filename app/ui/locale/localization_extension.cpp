/*
 * Reads the locale of the process-wide localization that PLocalization::of returns.
 */
#include "app/ui/locale/localization_extension.h"

#include "app/ui/locale/localization.h"

PLocale PLocalizationExtension::locale(const QObject *context)
{
    return PLocalization::of(context).locale();
}
