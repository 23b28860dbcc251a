/*
 * Builds the help and legal page. Five list tiles each look up an address for the interface
 * language and open it in the browser, and a sixth tile navigates to the app information route.
 * All six sit in one group inside a scaffold with the back button. The tiles get their texts only
 * in render, which the constructor calls after they all exist. A link tap starts the lookup and
 * launch as a coroutine, and the tap handler returns without waiting for it.
 */
#include "app/features/settings/ui/pages/settings_help_page.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/settings_group.h"
#include "app/features/settings/ui/pages/settings_list_tile.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/ui/locale/localization.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"

#include <QVBoxLayout>

namespace {

// Opening the page is all there is to it; whether the browser opened is not shown.
QCoro::Task<void> lookUpAndLaunch(std::function<QCoro::Task<QUrl>(PLocale)> lookup, PLocale locale)
{
    // The locale arrives by value, taken at tap time, so a language change during the lookup does
    // not change which page opens.
    const QUrl url = co_await lookup(locale);
    co_await launchExternalURL(url);
}

} // namespace

SettingsHelpPage::SettingsHelpPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
{
    setObjectName(QStringLiteral("settingsHelpPage"));

    auto *group = new PSettingsGroup;
    group->setObjectName(QStringLiteral("settingsHelpGroup"));
    // Each tile captures its own copy of the lookup, so the five link tiles stay independent of
    // one another.
    const auto link = [this, group](const QString &objectName, PAppIcons::Kind icon, Lookup lookup) {
        auto *tile = new PSettingsListTile(icon, [this, lookup] { openLink(lookup); });
        tile->setObjectName(objectName);
        group->addEntry(tile);
        return tile;
    };
    m_privacy = link(QStringLiteral("settingsHelpPrivacy"), PAppIcons::Kind::PrivacyShield, getPrivacyPolicyURL);
    m_terms = link(QStringLiteral("settingsHelpTerms"), PAppIcons::Kind::Document, getTermsAndConditionsURL);
    m_imprint = link(QStringLiteral("settingsHelpImprint"), PAppIcons::Kind::ContactCard, getImpressumURL);
    m_faq = link(QStringLiteral("settingsHelpFaq"), PAppIcons::Kind::Quiz, getFaqURL);
    m_contact = link(QStringLiteral("settingsHelpContact"), PAppIcons::Kind::SupportAgent, getContactURL);
    m_appInfo = new PSettingsListTile(PAppIcons::Kind::Info,
                                      [&navigation] { navigation.go(QStringLiteral("/settings/help/app-info")); });
    m_appInfo->setObjectName(QStringLiteral("settingsHelpAppInfo"));
    group->addEntry(m_appInfo);

    // The group is created without a parent and handed to the scaffold.
    m_scaffold = new PSettingsScaffold(container, navigation, group, /*showBackButton*/ true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    render();
}

void SettingsHelpPage::openLink(const Lookup &lookup)
{
    // The interface language decides which language's page opens; its address is looked up.
    POwnerAction::starts();
    // openLink returns before the address is known; the lookup and the launch finish on their own
    // afterwards.
    PAsync::fireAndForget(lookUpAndLaunch(lookup, PLocalization::of(this).locale()));
}

void SettingsHelpPage::render()
{
    m_scaffold->setTitle(PSettingsStrings::tr(PSettingsStrings::helpLegalTitle, this));
    m_privacy->setTitle(PSettingsStrings::tr(PSettingsStrings::privacyPolicy, this));
    m_terms->setTitle(PSettingsStrings::tr(PSettingsStrings::termsAndConditions, this));
    m_imprint->setTitle(PSettingsStrings::tr(PSettingsStrings::imprint, this));
    m_faq->setTitle(PSettingsStrings::tr(PSettingsStrings::faq, this));
    m_contact->setTitle(PSettingsStrings::tr(PSettingsStrings::contact, this));
    m_appInfo->setTitle(PSettingsStrings::tr(PSettingsStrings::appInfo, this));
}
