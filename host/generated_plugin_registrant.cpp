/*
 * Registers each host plug-in under the name its interface declares, with one shared
 * implementation made per interface. The order of the calls is the order of registration. The
 * share interface is filled with an implementation named as unavailable, so that name is still
 * registered.
 */
#include "host/generated_plugin_registrant.h"

#include "host/plugins/basic_plugins.h"
#include "host/plugins/deep_link_plugin.h"
#include "host/plugins/file_dialog_plugin.h"
#include "host/plugins/preferences_plugin.h"
#include "host/plugins/printing_plugin.h"
#include "host/plugins/secure_storage_plugin.h"
#include "host/plugins/updater_plugin.h"
#include "host/plugins/unavailable_plugins.h"
#include "platform/plugins/plugin_registry.h"

#include <memory>

namespace {
// Interface supplies the static pluginName used as the key. Implementation must be
// default-constructible, because make_shared is called with no arguments.
template<typename Interface, typename Implementation>
void add(PPluginRegistry &registry)
{
    registry.registerPlugin(QString::fromLatin1(Interface::pluginName), std::make_shared<Implementation>());
}
} // namespace

void registerGeneratedPlugins(PPluginRegistry &registry)
{
    add<PDeepLinkPlugin, PHostDeepLinkPlugin>(registry);
    add<PUpdaterPlugin, PHostUpdaterPlugin>(registry);
    add<PFileDialogPlugin, PHostFileDialogPlugin>(registry);
    add<PSecureStoragePlugin, PHostSecureStoragePlugin>(registry);
    add<PTimeZonePlugin, PHostTimeZonePlugin>(registry);
    add<PVersionInfoPlugin, PHostVersionInfoPlugin>(registry);
    add<PPrintingPlugin, PHostPrintingPlugin>(registry);
    add<PCrashNativePlugin, PHostCrashNativePlugin>(registry);
    add<PSharePlugin, PUnavailableSharePlugin>(registry);
    add<PPreferencesPlugin, PHostPreferencesPlugin>(registry);
    add<PUrlLauncherPlugin, PHostUrlLauncherPlugin>(registry);
}
