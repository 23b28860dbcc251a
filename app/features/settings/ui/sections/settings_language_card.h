#pragma once

#include "app/data/user_settings.h"
#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/ui/widgets/screen.h"
#include "platform/state/async_value.h"

#include <QCoro/QCoroTask>

class PSettingsAsyncContent;
class QLabel;
class QPushButton;

// The interface language: the name of the language in effect and a button that opens the
// language dialog and stores the choice through the settings notifier. It waits for the settings
// row (progress indicator, error line); the button is disabled while a settings write is pending.
//
// objectNames: the name "settingsLanguageName", the button "settingsLanguageButton".
class PSettingsLanguageCard : public PScreenOf<PSettingsSectionCard>
{
    Q_OBJECT

public:
    explicit PSettingsLanguageCard(ProviderContainer &container, QWidget *parent = nullptr);

    void setState(const AsyncValue<UserSettings> &settings, bool mutationPending);

    void render() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderColors();
    QCoro::Task<void> showLanguageDialog();

    AsyncValue<UserSettings> m_settings;
    bool m_mutationPending = false;

    PSettingsAsyncContent *m_body = nullptr;
    QLabel *m_name = nullptr;
    QPushButton *m_change = nullptr;
};
