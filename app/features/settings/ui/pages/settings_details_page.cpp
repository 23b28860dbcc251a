/*
 * Builds a settings details page: a scaffold with the back button around a content widget that
 * holds the chosen sections. On each render it gathers provider state and the signed-in user into
 * one PSettingsContent::State and hands it to the content. The constructor must create both
 * children before it calls render, since render writes to both. accountDisplayName turns user
 * metadata into an optional display name.
 */
#include "app/features/settings/ui/pages/settings_details_page.h"

#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/data/authentication_repository_providers.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/ui/pages/settings_content.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/ui/locale/locale_notifier.h"
#include "platform/backend/auth_user.h"

#include <QVBoxLayout>

PSettingsDetailsPage::PSettingsDetailsPage(ProviderContainer &container, PNavigation &navigation, Title title,
                                           PSettingsSections sections, QWidget *parent)
    : PScreen(container, parent)
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("settingsDetailsPage"));
    // The content is created without a parent and handed to the scaffold, which the page layout
    // holds.
    m_content = new PSettingsContent(container, navigation, std::move(sections));
    m_scaffold = new PSettingsScaffold(container, navigation, m_content, /*showBackButton*/ true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    render();
}

PSettingsDetailsPage::~PSettingsDetailsPage() = default;

QString PSettingsDetailsPage::title() const
{
    // Read back from the scaffold, which render sets from the title function.
    return m_scaffold->title();
}

std::optional<QString> PSettingsDetailsPage::accountDisplayName(const QJsonObject &userMetadata)
{
    // For example, {"name": "  Kitchen "} gives "Kitchen", while a blank string, a number or a
    // missing key gives nothing.
    const QJsonValue name = userMetadata.value(QStringLiteral("name"));
    if (!name.isString())
        return std::nullopt;
    const QString trimmed = name.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void PSettingsDetailsPage::render()
{
    ProviderWatcher &watcher = this->watcher();
    PSettingsContent::State state;
    state.settings = watcher.watch(settingsNotifierProvider);
    state.mutationPending = watcher.watch(settingsMutationPendingProvider);
    state.themeMode = watcher.watch(themeModeNotifierProvider);
    state.restaurants = watcher.watch(restaurantListProvider);
    // Only a loaded value is used; while loading or on error, selectedRestaurantId stays unset in
    // the state.
    const AsyncValue<std::optional<QString>> selected = watcher.watch(selectedRestaurantIdProvider);
    // Rebuilt on every change of the authentication state, which may bring another user.
    watcher.watch(authNotifierProvider);

    if (selected.hasValue())
        state.selectedRestaurantId = *selected.value();

    // The user is read, not watched; the authentication watch above is what makes render run
    // again.
    const std::optional<PAuthUser> user = watcher.read(authenticationRepositoryProvider)->getCurrentUser();
    if (user) {
        // An empty email leaves state.email unset, but a whitespace-only one is trimmed to an
        // empty string and still set.
        if (!user->email.isEmpty())
            state.email = user->email.trimmed();
        state.displayName = accountDisplayName(user->userMetadata);
    }

    // An empty title function yields an empty title instead of a throw.
    m_scaffold->setTitle(m_title ? m_title(this) : QString());
    m_content->setState(state);
}
