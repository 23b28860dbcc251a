#include "app/features/settings/ui/sections/settings_appearance_card.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/state/state.h"

#include <QEvent>
#include <QPointer>

PSettingsAppearanceCard::PSettingsAppearanceCard(ProviderContainer &container, QWidget *parent)
    : PSettingsSectionCard(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("settingsAppearanceCard"));
    m_picker = new PThemeModePicker;
    m_picker->setChangeAction([this](ThemeMode mode) { PAsync::fireAndForget(changeThemeMode(mode)); });
    setContent(m_picker);
    render();
}

void PSettingsAppearanceCard::setState(ThemeMode mode)
{
    m_picker->setMode(mode);
}

void PSettingsAppearanceCard::render()
{
    setTitle(PSettingsStrings::tr(PSettingsStrings::appearance, this));
    setSubtitle(std::nullopt);
    m_picker->setLabels({PSettingsStrings::tr(PSettingsStrings::themeModeSystem, this),
                         PSettingsStrings::tr(PSettingsStrings::themeModeLight, this),
                         PSettingsStrings::tr(PSettingsStrings::themeModeDark, this)});
}

QCoro::Task<void> PSettingsAppearanceCard::changeThemeMode(ThemeMode mode)
{
    const QPointer<PSettingsAppearanceCard> self(this);
    ProviderContainer &container = m_container;
    std::exception_ptr failure;
    try {
        co_await container.notifier(themeModeNotifierProvider).setThemeMode(mode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    const QString fallback = PSettingsStrings::tr(PSettingsStrings::themeModeUpdateFailed, self.data());
    container.read(messageToastProvider)->showError(self.data(), PAppError::message(failure, fallback));
}

void PSettingsAppearanceCard::changeEvent(QEvent *event)
{
    PSettingsSectionCard::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        render();
}
