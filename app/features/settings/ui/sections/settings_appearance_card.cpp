/*
 * Builds the appearance card around a theme mode picker and stores each pick through the theme
 * mode notifier. The picker's change action starts changeThemeMode without awaiting it. setState
 * and changeThemeMode share m_wanted and m_storing: while a write runs, setState leaves the picker
 * alone, and a new pick only replaces m_wanted, which the running loop stores next. The last pick
 * wins.
 */
#include "app/features/settings/ui/sections/settings_appearance_card.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/ui/locale/locale_notifier.h"
#include "platform/async/async.h"
#include "platform/state/state.h"

#include <utility>

// The picker's default delay is the provider's value, read through the container when the card is
// built.
const Provider<std::chrono::milliseconds> themeModePickDelayProvider{
    QStringLiteral("themeModePickDelayProvider"), [](Ref &) { return PThemeModePicker::defaultSettleDelay; }};

PSettingsAppearanceCard::PSettingsAppearanceCard(ProviderContainer &container, QWidget *parent)
    : PScreenOf<PSettingsSectionCard>(container, parent)
{
    setObjectName(QStringLiteral("settingsAppearanceCard"));
    m_picker = new PThemeModePicker;
    m_picker->setSettleDelay(container.read(themeModePickDelayProvider));
    m_picker->setChangeAction([this](ThemeMode mode) { PAsync::fireAndForget(changeThemeMode(mode)); });
    setContent(m_picker);
    render();
}

void PSettingsAppearanceCard::setState(ThemeMode mode)
{
    // While the owner's pick is stored, the picker shows the pick.
    if (m_storing)
        return;
    // Outside a write, the stored mode is shown as given.
    m_picker->setMode(mode);
}

void PSettingsAppearanceCard::render()
{
    setTitle(PSettingsStrings::tr(PSettingsStrings::appearance, this));
    m_picker->setAccessibleName(PSettingsStrings::tr(PSettingsStrings::appearance, this));
    // The card has a title but no subtitle.
    setSubtitle(std::nullopt);
    m_picker->setLabels({PSettingsStrings::tr(PSettingsStrings::themeModeSystem, this),
                         PSettingsStrings::tr(PSettingsStrings::themeModeLight, this),
                         PSettingsStrings::tr(PSettingsStrings::themeModeDark, this)});
}

QCoro::Task<void> PSettingsAppearanceCard::changeThemeMode(ThemeMode mode)
{
    // Example: the user picks Light, then Dark and Light again during the first write. Only the
    // last pick, Light, is stored after it.
    m_wanted = mode;
    // The write under way stores this one after it.
    if (m_storing)
        co_return;
    m_storing = true;
    while (m_wanted) {
        // Taking the pick out before awaiting lets a pick made during this write set m_wanted
        // again and keep the loop going.
        const ThemeMode next = *std::exchange(m_wanted, std::nullopt);
        auto change = container().notifier(themeModeNotifierProvider).setThemeMode(next);
        auto run = runAction(std::move(change), PSettingsStrings::tr(PSettingsStrings::themeModeUpdateFailed, this));
        const PScreenActionResult stored = co_await std::move(run);
        // When the screen is gone, the coroutine stops without touching m_storing or m_picker.
        if (stored.screenGone)
            co_return;
    }
    m_storing = false;
    // The picker shows what the notifier now holds. After a failed write that is the earlier mode,
    // not the pick.
    m_picker->setMode(container().read(themeModeNotifierProvider));
}
