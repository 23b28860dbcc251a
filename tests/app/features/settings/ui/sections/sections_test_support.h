#pragma once

// Shared set-up of the settings section tests: one local backend and data source per test
// executable (from the account page tests), a signed-in owner per test, a container whose
// settings, pending flag, theme mode and locale are handed to the sections the way the detail page
// and the application root do, a time-zone plug-in that answers a fixed zone, and readers for the
// toasts and the settings writes in the log.

#include "../../../authentication/ui/auth_page_fixture.h"

#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization_scope.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_url_launcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

namespace PSectionsTest {

// The host's time zone as the tests want it.
class FixedTimeZonePlugin : public PTimeZonePlugin
{
public:
    QString zone = QStringLiteral("Europe/Vienna");
    QCoro::Task<QString> localTimeZoneName() override
    {
        const QString answer = zone;
        co_return answer;
    }
};

inline std::shared_ptr<FixedTimeZonePlugin> registerTimeZone()
{
    auto plugin = std::make_shared<FixedTimeZonePlugin>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName), plugin);
    return plugin;
}

inline std::shared_ptr<PFakeUrlLauncher> registerUrlLauncher()
{
    auto plugin = std::make_shared<PFakeUrlLauncher>();
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), plugin);
    return plugin;
}

// The field maps of the settings writes sent so far, in order (from the repository's log lines).
inline QList<QJsonObject> settingsWrites(const PAuthTest::LogCapture &log)
{
    static const QString marker = QStringLiteral("PSettingsRepository.updateSettings: userId=");
    static const QString fields = QStringLiteral(" fields=");
    QList<QJsonObject> writes;
    for (const ParlivoLogger::Entry &entry : log.entries) {
        if (!entry.message.startsWith(marker))
            continue;
        const qsizetype at = entry.message.indexOf(fields);
        if (at < 0)
            continue;
        writes << QJsonDocument::fromJson(entry.message.mid(at + fields.size()).toUtf8()).object();
    }
    return writes;
}

// The dialog of the given type that is open over `owner`, once it is there.
template<typename Dialog>
Dialog *openDialog(QWidget *owner)
{
    Dialog *found = nullptr;
    QTest::qWaitFor([&] {
        for (Dialog *dialog : owner->findChildren<Dialog *>()) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    }, 2000);
    return found;
}

template<typename Dialog>
int openDialogCount(QWidget *owner)
{
    int count = 0;
    for (Dialog *dialog : owner->findChildren<Dialog *>())
        count += dialog->isVisible() ? 1 : 0;
    return count;
}

inline void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// One test's world: a signed-in owner and a container whose state reaches the sections through
// `render`, called on every change of the settings row, the pending flag, the theme mode and the
// locale (the locale also becomes the one in scope, as the application root does).
struct World
{
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription settings;
    ProviderSubscription pending;
    ProviderSubscription theme;
    ProviderSubscription locale;
    std::function<void()> render;

    // withSettings: also the settings row and the pending flag (which builds the settings notifier).
    void listen(bool withSettings = true)
    {
        const auto again = [this] {
            if (render)
                render();
        };
        if (withSettings) {
            settings =
                container->listen(settingsNotifierProvider, [again](const AsyncValue<UserSettings> &) { again(); });
            pending = container->listen(settingsMutationPendingProvider, [again](const bool &) { again(); });
        }
        theme = container->listen(themeModeNotifierProvider, [again](const ThemeMode &) { again(); });
        locale = container->listen(
            localeNotifierProvider, [](const PLocale &next) { PLocalizationScope::setLocale(next); }, true);
    }

    AsyncValue<UserSettings> settingsValue() { return container->read(settingsNotifierProvider); }
    bool mutationPending() { return container->read(settingsMutationPendingProvider); }

    // Waits until the row is loaded and no write is pending.
    bool settle()
    {
        return QTest::qWaitFor([this] { return settingsValue().kind() == AsyncValue<UserSettings>::Kind::Data && !mutationPending(); },
                               10000);
    }

    void close()
    {
        settings.close();
        pending.close();
        theme.close();
        locale.close();
        render = nullptr;
        container.reset();
    }
};

} // namespace PSectionsTest
