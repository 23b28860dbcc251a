/*
 * Shows a closable notice of a newer app build. The constructor lays out an icon, a title, an
 * Update button and a close button, then calls render(), which reads the watched update
 * availability and a stored build number to decide visibility. render() also fills m_platform,
 * m_key and m_build, which the two button handlers read later, so the handlers act on whatever the
 * last render found. Closing stores the current build under the platform's key, then sets
 * m_dismissed and renders again so the banner hides.
 */
#include "app/features/dashboard/ui/dashboard_update_banner.h"

#include "app/data/shared_prefs_data_source.h"
#include "app/ui/app_update_action.h"
#include "app/data/app_update_availability.h"
#include "app/providers/app_update_providers.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/owner_action.h"
#include "platform/async/async.h"
#include "platform/widgets/accessible_name.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString dashboardUpdateDismissalKey(const QString &platform)
{
    // For a platform string P the key is "dismissedDashboardUpdateBuild_" followed by P, so each
    // platform keeps its own closed build.
    return u"dismissedDashboardUpdateBuild_"_s + platform;
}

DashboardUpdateBanner::DashboardUpdateBanner(ProviderContainer &container, QWidget *parent)
    : PScreen(container, WhileHidden::keepWatching, parent)
{
    setObjectName(u"dashboardUpdateBanner"_s);
    // Without this attribute a plain QWidget subclass does not paint the style sheet's background
    // and border set in render().
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(u"dashboardUpdateBannerTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setWeight(m_title, 700);
    column->addWidget(m_title);
    m_update = new QPushButton(this);
    m_update->setObjectName(u"dashboardUpdateBannerUpdate"_s);
    m_update->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    m_update->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_update, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"dashboardUpdateBannerDismissButton"_s);
    m_close->setAutoRaise(true);
    row->addWidget(m_close, 0, Qt::AlignTop);
    // Passes m_platform as the last render left it; the returned task is started and not awaited.
    connect(m_update, &QPushButton::clicked, this, [this] {
        POwnerAction::starts();
        PAsync::fireAndForget(performAppUpdateAction(this, this->container(), m_platform));
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        // An empty key means render never found an availability that shows the banner, so there is
        // no build to store.
        if (!m_key.isEmpty())
            PAsync::fireAndForget(dismiss(m_key, m_build));
    });
    followTheme();
    render();
}

void DashboardUpdateBanner::render()
{
    const AsyncValue<AppUpdateAvailability> availability = watcher().watch(appUpdateAvailabilityProvider);
    bool shown = false;
    // m_dismissed is never reset, so after one close this banner stays hidden for its lifetime,
    // even for a later build; loading and error states leave it hidden too.
    if (!m_dismissed && availability.kind() == AsyncValue<AppUpdateAvailability>::Kind::Data) {
        const AppUpdateAvailability &value = *availability.value();
        if (value.showsDashboardBanner() && value.latest()) {
            m_platform = value.platform();
            m_key = dashboardUpdateDismissalKey(m_platform);
            m_build = value.latest()->buildNumber();
            const std::optional<qint64> stored = container().read(sharedPrefsDataSourceProvider)->getInt(m_key);
            // Hidden only when the stored build equals the latest: stored 41 with latest 42 shows
            // the banner again, stored 42 hides it.
            shown = !stored || *stored != m_build;
            m_title->setText(PSettingsStrings::trArgs(PSettingsStrings::newVersionAvailable, this,
                                                      {{u"version"_s, value.latest()->version()},
                                                       {u"build"_s, QString::number(m_build)}}));
        }
    }
    // Returning early while hidden skips the style and icon work below.
    setVisible(shown);
    if (!shown)
        return;
    // Only a new look is set: setting a style sheet sends the style change that renders again.
    const QString sheet = u"DashboardUpdateBanner { background-color: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        PThemeStyleSheet::css(PColors::primarySoft(this)), PThemeStyleSheet::css(PColors::border(this)));
    // The comparison breaks that cycle: the render caused by the style change finds the same sheet
    // and does not set it again.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    // The pixmap is drawn at the widget's device pixel ratio, so the icon stays sharp on
    // high-density screens.
    m_icon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::Update, 24, PColors::primary(this), devicePixelRatioF()));
    m_update->setText(PSettingsStrings::tr(PSettingsStrings::update, this));
    m_update->setIcon(PAppIcons::icon(PAppIcons::Kind::Update, 16, Qt::white, devicePixelRatioF()));
    m_close->setText(u"✕"_s);
    // The text of Qt's own Close button, in the interface language.
    PAccessibleName::setToolTip(m_close, QCoreApplication::translate("QPlatformTheme", "Close"));
}

QCoro::Task<void> DashboardUpdateBanner::dismiss(QString key, int build)
{
    // The coroutine resumes after the await; if the banner was deleted meanwhile the QPointer is
    // null and no member is touched.
    const QPointer<DashboardUpdateBanner> self(this);
    const std::shared_ptr<PSharedPrefsDataSource> prefs = container().read(sharedPrefsDataSourceProvider);
    // key and build are parameters taken by value, so the stored pair is the one captured at click
    // time even if a render changes the members during the write.
    auto storing = prefs->setInt(key, build);
    co_await std::move(storing); // a failure reaches the handler of uncaught errors; the banner stays
    if (!self)
        co_return;
    // Set only after the write completes; a failed write throws out of the await and leaves the
    // banner shown.
    m_dismissed = true;
    render();
}
