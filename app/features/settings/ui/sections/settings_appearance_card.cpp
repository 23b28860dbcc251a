#include "app/features/settings/ui/sections/settings_appearance_card.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/ui/locale/locale_notifier.h"
#include "platform/async/async.h"
#include "platform/state/state.h"

PSettingsAppearanceCard::PSettingsAppearanceCard(ProviderContainer &container, QWidget *parent)
    : PScreenOf<PSettingsSectionCard>(container, parent)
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
    m_picker->setAccessibleName(PSettingsStrings::tr(PSettingsStrings::appearance, this));
    setSubtitle(std::nullopt);
    m_picker->setLabels({PSettingsStrings::tr(PSettingsStrings::themeModeSystem, this),
                         PSettingsStrings::tr(PSettingsStrings::themeModeLight, this),
                         PSettingsStrings::tr(PSettingsStrings::themeModeDark, this)});
}

QCoro::Task<void> PSettingsAppearanceCard::changeThemeMode(ThemeMode mode)
{
    auto change = container().notifier(themeModeNotifierProvider).setThemeMode(mode);
    auto run = runAction(std::move(change), PSettingsStrings::tr(PSettingsStrings::themeModeUpdateFailed, this));
    co_await std::move(run);
}
