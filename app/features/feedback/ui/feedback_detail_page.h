#pragma once

#include "app/ui/widgets/placeholder_page.h"
#include "platform/router/route_page.h"

#include <QString>

class PNavigation;

// One guest feedback on narrow windows ("/feedback/:id"); a later link to another feedback shows
// that one in the same page. Shows the section's frame until the feedback area arrives.
class FeedbackDetailPage : public PPlaceholderPage, public PRoutePage
{
    Q_OBJECT

public:
    FeedbackDetailPage(ProviderContainer &container, PNavigation &navigation, QString feedbackId, QWidget *parent = nullptr);

    const QString &feedbackId() const { return m_feedbackId; }
    void setRouteState(const PRouteState &state) override;

private:
    QString m_feedbackId;
};
