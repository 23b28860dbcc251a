/*
 * Builds the fixed list of shell sections once; the sidebar and bottom bar render it, and the
 * shell page turns a chosen index into its route, so list position is the section index.
 */
#include "app/features/app/ui/shell_tab.h"

#include "app/features/dashboard/ui/locale/dashboard_strings.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"

#include <QWidget>

const QList<PShellTab> &PShellTab::all()
{
    // A function-local static is built on the first call and shared afterwards. Labels are
    // functions rather than strings, so each lookup is translated at call time with the given
    // widget as context.
    static const QList<PShellTab> tabs{
        {PAppIcons::Kind::Dashboard,
         [](const QWidget *c) { return PDashboardStrings::tr(PDashboardStrings::dashboardTitle, c); },
         QStringLiteral("/")},
        {PAppIcons::Kind::Feedback,
         [](const QWidget *c) { return PFeedbackStrings::tr(PFeedbackStrings::feedbackTitle, c); },
         QStringLiteral("/feedback")},
        {PAppIcons::Kind::QrCode, [](const QWidget *c) { return PQrCodesStrings::tr(PQrCodesStrings::qrCodesTitle, c); },
         QStringLiteral("/qr-codes")},
        {PAppIcons::Kind::Sparkles,
         [](const QWidget *c) { return PInsightsStrings::tr(PInsightsStrings::aiInsightsTitle, c); },
         QStringLiteral("/insights")},
        {PAppIcons::Kind::Settings,
         [](const QWidget *c) { return PSettingsStrings::tr(PSettingsStrings::settingsTitle, c); },
         QStringLiteral("/settings")},
    };
    return tabs;
}
