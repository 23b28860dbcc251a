/*
 * Keeps one process-wide map from name to plug-in, plus a list that holds each name once in the
 * order it was first registered. Lookups by an unknown name give null, and throwMissing raises the
 * PStateError that the typed getter reports.
 */
#include "platform/plugins/plugin_registry.h"

#include "platform/errors/exceptions.h"

PPlugin::~PPlugin() = default;

PPluginRegistry &PPluginRegistry::instance()
{
    static PPluginRegistry registry;
    return registry;
}

void PPluginRegistry::registerPlugin(const QString &name, std::shared_ptr<PPlugin> plugin)
{
    // Registering a name again replaces its plug-in but keeps the name at its first position in
    // the order.
    if (!m_plugins.count(name))
        m_order.append(name);
    m_plugins[name] = std::move(plugin);
}

void PPluginRegistry::unregisterPlugin(const QString &name)
{
    m_plugins.erase(name);
    m_order.removeAll(name);
}

void PPluginRegistry::clear()
{
    m_plugins.clear();
    m_order.clear();
}

std::shared_ptr<PPlugin> PPluginRegistry::plugin(const QString &name) const
{
    auto it = m_plugins.find(name);
    return it == m_plugins.end() ? nullptr : it->second;
}

void PPluginRegistry::throwMissing(const QString &name)
{
    throw PStateError(QStringLiteral("No platform plug-in registered as ") + name);
}
