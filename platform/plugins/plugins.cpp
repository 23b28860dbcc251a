/*
 * Checks incoming deep links against the length and parameter bounds, and lists each interface's
 * registered name in the host's registration order.
 */
#include "platform/plugins/plugins.h"

bool PDeepLinkPlugin::isWithinLinkBounds(QStringView link)
{
    // Length is tested first, so an over-long link is refused without counting separators. The
    // separators must stay below the limit: 31 separators (32 parameters) pass, 32 fail.
    if (link.size() > maxLinkLength)
        return false;
    // Parameters are separated by "&" (";" too, for some servers) in the query and the fragment.
    return link.count(QLatin1Char('&')) + link.count(QLatin1Char(';')) < maxLinkParameters;
}

namespace PPlugins {

QStringList registrationOrder()
{
    // Each name comes from its interface's pluginName, so the list uses the same strings that
    // get<T>() looks up.
    return {
        QString::fromLatin1(PDeepLinkPlugin::pluginName),     QString::fromLatin1(PUpdaterPlugin::pluginName),
        QString::fromLatin1(PFileDialogPlugin::pluginName),   QString::fromLatin1(PSecureStoragePlugin::pluginName),
        QString::fromLatin1(PTimeZonePlugin::pluginName),     QString::fromLatin1(PVersionInfoPlugin::pluginName),
        QString::fromLatin1(PPrintingPlugin::pluginName),     QString::fromLatin1(PCrashNativePlugin::pluginName),
        QString::fromLatin1(PSharePlugin::pluginName),        QString::fromLatin1(PPreferencesPlugin::pluginName),
        QString::fromLatin1(PUrlLauncherPlugin::pluginName),
    };
}

} // namespace PPlugins
