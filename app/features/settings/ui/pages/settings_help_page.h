#pragma once

#include "app/ui/locale/locale.h"
#include "app/ui/widgets/screen.h"

#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

class PNavigation;
class PSettingsListTile;
class PSettingsScaffold;

// Help and legal ("/settings/help"): one group of entries for the privacy policy, the terms and
// conditions, the legal notice, the FAQ and the contact page, each opened in the browser at the
// address looked up for the interface language, and the app information page.
//
// Object names: "settingsHelpPage", "settingsHelpGroup", and the entries "settingsHelpPrivacy",
// "settingsHelpTerms", "settingsHelpImprint", "settingsHelpFaq", "settingsHelpContact",
// "settingsHelpAppInfo".
class SettingsHelpPage : public PScreen
{
    Q_OBJECT

public:
    SettingsHelpPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    PSettingsScaffold *scaffold() const { return m_scaffold; }

    void render() override;

private:
    using Lookup = std::function<QCoro::Task<QUrl>(PLocale)>;

    // Looks the address up for the current interface language and opens it in the browser.
    void openLink(const Lookup &lookup);

    PSettingsScaffold *m_scaffold = nullptr;
    PSettingsListTile *m_privacy = nullptr;
    PSettingsListTile *m_terms = nullptr;
    PSettingsListTile *m_imprint = nullptr;
    PSettingsListTile *m_faq = nullptr;
    PSettingsListTile *m_contact = nullptr;
    PSettingsListTile *m_appInfo = nullptr;
};
