/*
 * A routed page that shows one AI summary by id. It watches that summary's detail provider and
 * swaps its body between a loading view, an error view with retry, a not-found view and a
 * SummaryDetailView. render() runs from the constructor and again whenever the route id changes.
 * The app bar's delete button is visible only while a summary is shown, and it starts the shared
 * delete flow.
 */
#include "app/features/insights/ui/summary_detail_page.h"

#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/ui/insights_state_views.h"
#include "app/features/insights/ui/insights_widgets.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/features/insights/ui/summary_delete.h"
#include "app/features/insights/ui/summary_detail_view.h"
#include "app/ui/design/colors.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"

#include <QToolButton>
#include <QVBoxLayout>

SummaryDetailPage::SummaryDetailPage(ProviderContainer &container, PNavigation &navigation, QString summaryId,
                                     QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_summaryId(std::move(summaryId))
{
    setObjectName(QStringLiteral("summaryDetailPage"));
    setAttribute(Qt::WA_StyledBackground);

    m_delete = PInsightsStateViews::deleteButton(this);
    m_delete->setObjectName(QStringLiteral("summaryDetailDelete"));
    // The lambda reads m_summaryId at click time, so after a route change it deletes the summary
    // now on screen. No callback is passed, so the flow ends with its toast and navigation.
    connect(m_delete, &QToolButton::clicked, this, [this] {
        PAsync::fireAndForget(showSummaryDeleteConfirmation(this, this->container(), m_navigation, m_summaryId));
    });
    PBrandedAppBarOptions options;
    options.actions = {m_delete};
    options.showBackButton = true;
    options.onBack = [this] { m_navigation.popOrGo(QStringLiteral("/insights")); };
    m_appBar = new PBrandedAppBar(container, QString(), options, this);

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 16, 0, 16);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    // The body is wrapped in a PContentConstraint of 480 and given stretch 1, so it fills the
    // height below the app bar.
    layout->addWidget(new PContentConstraint(body, 480), 1);
    followTheme();
    render();
}

void SummaryDetailPage::setRouteState(const PRouteState &state)
{
    // A missing id parameter becomes an empty id. An unchanged id returns early so the body is not
    // rebuilt.
    const QString id = state.pathParameter(QStringLiteral("id")).value_or(QString());
    if (id == m_summaryId)
        return;
    m_summaryId = id;
    render();
}

void SummaryDetailPage::render()
{
    // Set only when it changes: a new style sheet is a theme change, which renders again.
    const QString background = QStringLiteral("#summaryDetailPage { background-color: %1; }")
                                   .arg(PColors::pageBackground(this).name(QColor::HexArgb));
    if (styleSheet() != background)
        setStyleSheet(background);
    m_appBar->setTitle(PInsightsStrings::tr(PInsightsStrings::summaryDetailsTitle, this));
    const QString id = m_summaryId;
    const AsyncValue<std::optional<AISummaryModel>> detail = watcher().watch(aiSummaryDetailNotifierProvider(id));
    // All three conditions must hold for `shown`. A loaded value that is an empty optional means
    // the summary does not exist, which leads to the not-found view and a hidden delete button.
    const bool shown = !detail.isLoading() && detail.hasValue() && detail.value()->has_value();
    m_delete->setVisible(shown);

    // The body is made anew only when what it shows changes (or its language or theme).
    QString state = PScreenLook::key(this);
    if (detail.isLoading())
        state += QStringLiteral("/loading");
    else if (detail.hasError())
        state += QStringLiteral("/error");
    else if (!shown)
        state += QStringLiteral("/none");
    else
        state += QStringLiteral("/summary/") + id;
    // The cast yields null when a state view is current. If the summary is shown and the state is
    // unchanged, the body is rebuilt unless the existing view already holds an equal summary. For
    // example, with the state key ending in /summary/abc, new content for abc still rebuilds.
    const auto *view = qobject_cast<SummaryDetailView *>(m_content);
    if (state == m_shownState && (!shown || (view && view->summary() == **detail.value())))
        return;
    m_shownState = state;
    PInsightsWidgets::retire(m_content);
    if (detail.isLoading()) {
        m_content = PInsightsStateViews::loading(this);
    } else if (detail.hasError()) {
        // The retry captures `id` by value, so it retries the summary this error belonged to even
        // if the route has moved on.
        m_content = PInsightsStateViews::loadError(this, detail.error(), [this, id] { retrySummary(container(), id); });
    } else if (!shown) {
        m_content = PInsightsStateViews::notFound(this);
    } else {
        // No trailing widget is passed: on this page the delete button stays in the app bar.
        m_content = new SummaryDetailView(**detail.value(), nullptr, this);
    }
    m_body->addWidget(m_content, 1);
}
