#pragma once

#include "app/features/feedback/domain/feedback_filters.h"
#include "app/ui/widgets/placeholder_page.h"
#include "platform/router/route_page.h"

class PNavigation;

// The guest feedback feed ("/feedback", and "/feedback/:id" on wide windows with that feedback
// selected). The link's filters (or selection) arrive with the constructor and, while the page
// stays on screen, with every later link to it. Shows the section's frame until the feedback area arrives.
class FeedbackFeedPage : public PPlaceholderPage, public PRoutePage
{
    Q_OBJECT

public:
    FeedbackFeedPage(ProviderContainer &container, PNavigation &navigation, FeedbackFeedLink link = {},
                     QWidget *parent = nullptr);

    const FeedbackFeedLink &link() const { return m_link; }
    void setRouteState(const PRouteState &state) override;

private:
    FeedbackFeedLink m_link;
};
