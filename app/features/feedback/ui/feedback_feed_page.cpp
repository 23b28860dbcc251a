#include "app/features/feedback/ui/feedback_feed_page.h"

#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "platform/router/route_state.h"

FeedbackFeedPage::FeedbackFeedPage(ProviderContainer &container, PNavigation &navigation, FeedbackFeedLink link,
                                   QWidget *parent)
    : PPlaceholderPage(
          container, [](const QWidget *context) { return PFeedbackStrings::tr(PFeedbackStrings::feedbackTitle, context); },
          parent)
    , m_link(std::move(link))
{
    Q_UNUSED(navigation)
    setObjectName(QStringLiteral("feedbackFeedPage"));
}

void FeedbackFeedPage::setRouteState(const PRouteState &state)
{
    // Only "/feedback" itself carries filters in its query; "/feedback/:id" keys a page of its own.
    if (state.pathParameter(QStringLiteral("id")))
        return;
    m_link = FeedbackFeedLink::fromQuery([&state](const QString &name) { return state.queryParameter(name); });
}
