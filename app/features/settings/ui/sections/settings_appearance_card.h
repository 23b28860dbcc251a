#pragma once

#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class PThemeModePicker;

// How long the appearance picker waits after an arrow for the next one before it asks for the
// theme it shows (PThemeModePicker::defaultSettleDelay).
extern const Provider<std::chrono::milliseconds> themeModePickDelayProvider;

// The theme mode: system, light or dark, picked in a segmented control and stored through the
// theme mode notifier. It needs no settings row and is never held back by a pending settings write.
// The picker shows the owner's pick while it waits and while it is stored (the state it is given
// meanwhile is the one before); picks made while one is stored are stored after it, the last one
// only. A failed write shows a toast and the stored mode again.
//
// objectName of the picker: "themeModePicker".
class PSettingsAppearanceCard : public PScreenOf<PSettingsSectionCard>
{
    Q_OBJECT

public:
    explicit PSettingsAppearanceCard(ProviderContainer &container, QWidget *parent = nullptr);

    void setState(ThemeMode mode);

    PThemeModePicker *picker() const { return m_picker; }

    void render() override;

private:
    QCoro::Task<void> changeThemeMode(ThemeMode mode);

    PThemeModePicker *m_picker = nullptr;
    // The pick to store next, and whether one is being stored.
    std::optional<ThemeMode> m_wanted;
    bool m_storing = false;
};
