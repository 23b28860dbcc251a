/*
 * Builds the app information body once and refreshes it from two pieces of state. The constructor
 * creates a group with an about entry (logo, name, version) and a hidden update entry, then the
 * licences button below the group. setState() stores the availability and the fallback label and
 * calls render(), which rewrites every text, shows the update entry only when a newer version is
 * known and redraws the button icons. runUpdate() and openLicenses() handle the two buttons;
 * versionText() and showsUpdate() read the rendered result back.
 */
#include "app/features/settings/ui/pages/settings_app_info_content.h"

#include "app/ui/app_update_action.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/settings_group.h"
#include "app/features/settings/ui/pages/settings_licenses_dialog.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/app_logo.h"
#include "platform/async/async.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text keeps names and version strings from being read as rich text; word wrap lets long
// translations break onto several lines.
QLabel *centredLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// An expanding horizontal policy with a fixed height makes the button fill the width of its
// column.
QPushButton *filledButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

PSettingsAppInfoContent::PSettingsAppInfoContent(ProviderContainer &container, QWidget *parent)
    : PScreen(container, parent)
{
    setObjectName(QStringLiteral("settingsAppInfoContent"));

    m_group = new PSettingsGroup(this);
    m_group->setObjectName(QStringLiteral("settingsAppInfoGroup"));

    auto *about = new QWidget;
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(16, 18, 16, 6);
    aboutColumn->setSpacing(0);
    auto *logo = new PAppLogo(72, 18, about);
    logo->setObjectName(QStringLiteral("settingsAppInfoLogo"));
    aboutColumn->addWidget(logo, 0, Qt::AlignHCenter);
    aboutColumn->addSpacing(12);
    m_appName = centredLabel(QStringLiteral("settingsAppName"), about);
    PTypography::setStyle(m_appName, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(m_appName, 700);
    aboutColumn->addWidget(m_appName);
    aboutColumn->addSpacing(6);
    m_version = centredLabel(QStringLiteral("settingsAppVersion"), about);
    PTypography::setStyle(m_version, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_version, PTypography::TextColor::Secondary);
    aboutColumn->addWidget(m_version);
    // The about entry comes first in the group, and the update entry goes under it.
    m_group->addEntry(about);

    m_updateBlock = new QWidget;
    m_updateBlock->setObjectName(QStringLiteral("settingsUpdateBlock"));
    auto *updateColumn = new QVBoxLayout(m_updateBlock);
    updateColumn->setContentsMargins(16, 10, 16, 16);
    updateColumn->setSpacing(0);
    m_newVersion = centredLabel(QStringLiteral("settingsNewVersion"), m_updateBlock);
    PTypography::setStyle(m_newVersion, PTextTheme::Style::BodyMedium);
    updateColumn->addWidget(m_newVersion);
    updateColumn->addSpacing(10);
    m_update = filledButton(QStringLiteral("settingsUpdateButton"), m_updateBlock);
    connect(m_update, &QPushButton::clicked, this, &PSettingsAppInfoContent::runUpdate);
    updateColumn->addWidget(m_update);
    // The update entry starts hidden; render() decides whether it is shown.
    m_updateBlock->hide();
    m_group->addEntry(m_updateBlock);

    // The licences button sits outside the group, directly in this widget's column.
    m_licenses = filledButton(QStringLiteral("settingsLicensesButton"), this);
    connect(m_licenses, &QPushButton::clicked, this, &PSettingsAppInfoContent::openLicenses);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_group);
    column->addSpacing(16);
    column->addWidget(m_licenses);

    // The buttons' icons take their colour from the theme.
    followTheme();
    render();
}

// Both values are replaced together, so passing no availability brings back the fallback label and
// removes the update offer.
void PSettingsAppInfoContent::setState(const std::optional<AppUpdateAvailability> &availability,
                                       const std::optional<QString> &fallbackLabel)
{
    m_availability = availability;
    m_fallbackLabel = fallbackLabel;
    render();
}

QString PSettingsAppInfoContent::versionText() const
{
    return m_version->text();
}

// isHidden() reflects only this entry's own flag, so the answer holds even while the page itself
// is not on screen, when isVisible() would be false.
bool PSettingsAppInfoContent::showsUpdate() const
{
    return !m_updateBlock->isHidden();
}

void PSettingsAppInfoContent::render()
{
    // The product's name is the same in every language.
    m_appName->setText(PGeneralStrings::tr(PGeneralStrings::appName, this));
    // With an availability the version line is built from the named placeholders "version" and
    // "build", for example 1.4.0 and 12.
    if (m_availability) {
        m_version->setText(PSettingsStrings::trArgs(PSettingsStrings::versionLabel, this,
                                                    {{QStringLiteral("version"), m_availability->currentVersion()},
                                                     {QStringLiteral("build"), m_availability->currentBuildNumber()}}));
    } else {
        // Without an availability the caller's fallback label is shown, or the loading text when
        // none was given.
        m_version->setText(m_fallbackLabel.value_or(PSettingsStrings::tr(PSettingsStrings::versionLoading, this)));
    }

    // All three conditions are needed: the dereference of latest() below relies on it being
    // present.
    const bool offerUpdate = m_availability && m_availability->isUpdateAvailable() && m_availability->latest();
    m_updateBlock->setVisible(offerUpdate);
    if (offerUpdate) {
        const AppVersionInfo &latest = *m_availability->latest();
        m_newVersion->setText(PSettingsStrings::trArgs(PSettingsStrings::newVersionAvailable, this,
                                                       {{QStringLiteral("version"), latest.version()},
                                                        {QStringLiteral("build"), latest.buildNumber()}}));
    } else {
        // Clearing the text keeps an old offer from staying behind while the entry is hidden.
        m_newVersion->clear();
    }
    m_update->setText(PSettingsStrings::tr(PSettingsStrings::update, this));
    m_licenses->setText(PSettingsStrings::tr(PSettingsStrings::licenses, this));

    // The onPrimary colour of the light or dark scheme is looked up on each render, so switching
    // the theme recolours both icons.
    const QColor onPrimary = PColorScheme::of(PColors::isDark(this)).onPrimary;
    m_update->setIcon(PAppIcons::icon(PAppIcons::Kind::Update, 18, onPrimary, devicePixelRatioF()));
    m_licenses->setIcon(
        PAppIcons::icon(PAppIcons::Kind::Document, 18, onPrimary, devicePixelRatioF()));
}

void PSettingsAppInfoContent::runUpdate()
{
    // Without an availability there is no platform to update for, so the click does nothing.
    if (!m_availability)
        return;
    POwnerAction::starts();
    // The update task is started without being awaited, so the click handler returns at once.
    PAsync::fireAndForget(performAppUpdateAction(this, container(), m_availability->platform()));
}

void PSettingsAppInfoContent::openLicenses()
{
    // Over the app information page, outside the router's locations; closing it returns here.
    auto *dialog = new PSettingsLicensesDialog(this);
    // The dialog deletes itself when closed; open() shows it without blocking, unlike exec().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
