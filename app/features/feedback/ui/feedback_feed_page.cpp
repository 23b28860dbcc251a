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
    // "/feedback/:id" selects its feedback and carries no filters; "/feedback" takes its query.
    if (const std::optional<QString> id = state.pathParameter(QStringLiteral("id"))) {
        m_link = FeedbackFeedLink();
        m_link.selectedFeedbackId = id;
    } else {
        m_link = FeedbackFeedLink::fromQuery([&state](const QString &name) { return state.queryParameter(name); });
    }
}
