#pragma once

#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/widgets/screen.h"

#include <QCoro/QCoroTask>

class PThemeModePicker;

// The theme mode: system, light or dark, picked in a segmented control and stored through the
// theme mode notifier. It needs no settings row and is never held back by a pending settings write.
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
};
