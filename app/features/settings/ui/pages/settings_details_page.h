#pragma once

#include "app/features/settings/ui/pages/settings_section.h"
#include "app/ui/widgets/screen.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class PNavigation;
class PSettingsContent;
class PSettingsScaffold;

// A settings page showing a fixed set of sections in the settings frame, always with the back
// button (back pops, or goes to "/settings"). It watches the settings row, the settings-write
// pending flag, the theme mode, the restaurant list, the selected restaurant and the
// authentication state, reads the signed-in user on every render, and hands all of it to the
// sections (PSettingsContent).
class PSettingsDetailsPage : public PScreen
{
    Q_OBJECT

public:
    // The page title in the language of the page.
    using Title = std::function<QString(const QWidget *context)>;

    PSettingsDetailsPage(ProviderContainer &container, PNavigation &navigation, Title title,
                         PSettingsSections sections, QWidget *parent = nullptr);
    ~PSettingsDetailsPage() override;

    PSettingsScaffold *scaffold() const { return m_scaffold; }
    PSettingsContent *content() const { return m_content; }
    QString title() const;

    void render() override;

    // The display name of the user metadata: the text under "name" trimmed, when it is a text that
    // is not blank.
    static std::optional<QString> accountDisplayName(const QJsonObject &userMetadata);

private:
    Title m_title;
    PSettingsScaffold *m_scaffold = nullptr;
    PSettingsContent *m_content = nullptr;
};
