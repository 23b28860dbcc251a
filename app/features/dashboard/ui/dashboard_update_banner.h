#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

class QLabel;
class QPushButton;
class QToolButton;

// The preference key under which the build the user closed the update banner for is kept:
// "dismissedDashboardUpdateBuild_" followed by the platform.
QString dashboardUpdateDismissalKey(const QString &platform);

// A notice that a newer version exists, on platforms whose update availability asks for it (never
// on the desktop platforms, which update by themselves). Closing it stores the build number, so it
// stays closed for that build, also after a restart. Takes no room while hidden.
//
// Object names: "dashboardUpdateBanner", "dashboardUpdateBannerTitle", "dashboardUpdateBannerUpdate",
// "dashboardUpdateBannerDismissButton".
class DashboardUpdateBanner : public PScreen
{
    Q_OBJECT

public:
    explicit DashboardUpdateBanner(ProviderContainer &container, QWidget *parent = nullptr);
    void render() override;

private:
    QCoro::Task<void> dismiss(QString key, int build);

    bool m_dismissed = false;
    QString m_platform;
    QString m_key;
    int m_build = 0;
    QLabel *m_title = nullptr;
    QPushButton *m_update = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_icon = nullptr;
};
