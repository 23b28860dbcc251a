#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// A platform service the host provides to the application library (URL opening, preferences, …).
class PPlugin : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PPlugin() override;
};

// The plug-ins the host registered, by name, in registration order. The host fills it before it
// calls the application's entry; tests register fakes. The application reaches the host only here.
class PPluginRegistry
{
public:
    // The process-wide registry shared by the host and the application library.
    static PPluginRegistry &instance();

    // Registers (or replaces) the plug-in under its name.
    void registerPlugin(const QString &name, std::shared_ptr<PPlugin> plugin);
    void unregisterPlugin(const QString &name);
    void clear();

    QStringList names() const { return m_order; }
    bool contains(const QString &name) const { return m_plugins.count(name) > 0; }
    std::shared_ptr<PPlugin> plugin(const QString &name) const;

    // The plug-in under its name as the given interface; throws PStateError when none is
    // registered or it has another type.
    template<typename T>
    std::shared_ptr<T> get(const QString &name) const
    {
        auto typed = std::dynamic_pointer_cast<T>(plugin(name));
        if (!typed)
            throwMissing(name);
        return typed;
    }

    // T::pluginName names the plug-in.
    template<typename T>
    std::shared_ptr<T> get() const
    {
        return get<T>(QString::fromLatin1(T::pluginName));
    }

private:
    [[noreturn]] static void throwMissing(const QString &name);

    std::map<QString, std::shared_ptr<PPlugin>> m_plugins;
    QStringList m_order;
};
