#include "app/features/feedback/ui/feedback_detail_page.h"

#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "platform/router/route_state.h"

FeedbackDetailPage::FeedbackDetailPage(ProviderContainer &container, PNavigation &navigation, QString feedbackId, QWidget *parent)
    : PPlaceholderPage(
          container, [](const QWidget *context) { return PFeedbackStrings::tr(PFeedbackStrings::feedbackTitle, context); }, parent)
    , m_feedbackId(std::move(feedbackId))
{
    Q_UNUSED(navigation)
    setObjectName(QStringLiteral("feedbackDetailPage"));
}

void FeedbackDetailPage::setRouteState(const PRouteState &state)
{
    m_feedbackId = state.pathParameter(QStringLiteral("id")).value_or(QString());
}
