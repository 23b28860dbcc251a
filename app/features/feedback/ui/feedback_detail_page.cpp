/*
 * Builds the narrow-window page for one feedback. The constructor sets up the branded app bar,
 * which holds the delete button, and a body column, then calls render(). render() fills that
 * column from the feedback-detail and QR-code providers. It replaces the single body widget only
 * when the state key changes, or when the shown feedback or tables differ from what the current
 * view holds. setRouteState() swaps the id and renders again. The delete button starts the shared
 * confirm-and-delete flow, which itself goes to "/feedback" on success.
 */
#include "app/features/feedback/ui/feedback_detail_page.h"

#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_delete.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_widgets.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/router/route_state.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/spinner.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

FeedbackDetailPage::FeedbackDetailPage(ProviderContainer &container, PNavigation &navigation, QString feedbackId,
                                       QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_feedbackId(std::move(feedbackId))
{
    setObjectName(u"feedbackDetailPage"_s);
    setAttribute(Qt::WA_StyledBackground);

    m_delete = new QToolButton(this);
    m_delete->setObjectName(u"feedbackDetailPageDelete"_s);
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setIconSize(QSize(22, 22));
    // No `deleted` callback is passed, because the flow itself navigates to "/feedback" after a
    // successful delete. m_feedbackId is read at click time, so after a route change to another id
    // the button acts on the feedback then shown.
    connect(m_delete, &QToolButton::clicked, this, [this] {
        PAsync::fireAndForget(showFeedbackDeleteConfirmation(this, this->container(), m_navigation, m_feedbackId));
    });
    PBrandedAppBarOptions options;
    options.actions = {m_delete};
    options.showBackButton = true;
    options.onBack = [this] { m_navigation.popOrGo(u"/feedback"_s); };
    m_appBar = new PBrandedAppBar(container, QString(), options, this);

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 16, 0, 16);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    // The body column takes all the height left under the app bar (stretch 1). It is wrapped in
    // PContentConstraint with 480.
    layout->addWidget(new PContentConstraint(body, 480), 1);
    followTheme();
    // Rendering once here gives the page its state widget before it is first shown.
    render();
}

void FeedbackDetailPage::setRouteState(const PRouteState &state)
{
    // A missing id parameter becomes the empty string, which is then watched like any other id.
    // The same id as before keeps the current content without a render.
    const QString id = state.pathParameter(u"id"_s).value_or(QString());
    if (id == m_feedbackId)
        return;
    m_feedbackId = id;
    render();
}

void FeedbackDetailPage::render()
{
    // Set only when it changes: a new style sheet is a theme change, which renders again.
    const QString background =
        u"#feedbackDetailPage { background-color: %1; }"_s.arg(PColors::pageBackground(this).name(QColor::HexArgb));
    if (styleSheet() != background)
        setStyleSheet(background);
    const bool dark = PColors::isDark(this);
    m_appBar->setTitle(PFeedbackStrings::tr(PFeedbackStrings::feedbackDetailsTitle, this));
    m_delete->setIcon(PAppIcons::icon(PAppIcons::Kind::Delete, 22, PColorScheme::of(dark).error, devicePixelRatioF()));
    PAccessibleName::setToolTip(m_delete, PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackTooltip, this));

    const QString id = m_feedbackId;
    const AsyncValue<std::optional<FeedbackModel>> detail = watcher().watch(feedbackDetailNotifierProvider(id));
    const AsyncValue<QList<TableModel>> tablesValue = watcher().watch(qrCodeNotifierProvider);
    // Tables that have no value yet are passed on as an empty list.
    const QList<TableModel> tables = tablesValue.hasValue() ? *tablesValue.value() : QList<TableModel>();

    using Kind = PFeedbackDetailView::State;
    const Kind kind = PFeedbackDetailView::stateOf(detail);
    // There is nothing to delete while loading, failed or missing, so the button shows only in the
    // shown state.
    m_delete->setVisible(kind == Kind::shown);

    // The body is made anew only when what it shows changes (or its language or theme).
    QString state = PScreenLook::key(this) + u"/%1"_s.arg(int(kind));
    if (kind == Kind::shown)
        state += u'/' + id;
    const auto *view = m_content ? m_content->findChild<PFeedbackDetailView *>() : nullptr;
    // A shown feedback is still rebuilt when its data or the tables changed under an unchanged
    // key. The kind test comes first, so the double dereference runs only when stateOf found a
    // value holding a feedback.
    if (state == m_shownState
        && (kind != Kind::shown || (view && view->feedback() == **detail.value() && view->tables() == tables)))
        return;
    m_shownState = state;
    // The old state widget is retired before the new one is added to m_body.
    PFeedbackWidgets::retire(m_content);
    switch (kind) {
    case Kind::loading: {
        auto *box = new QWidget(this);
        box->setObjectName(u"feedbackDetailPageLoading"_s);
        auto *layout = new QVBoxLayout(box);
        layout->addStretch(1);
        auto *spinner = new PSpinner(box);
        spinner->setColor(PColors::primary(this));
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        layout->addStretch(1);
        m_content = box;
        break;
    }
    case Kind::error: {
        // Try Again invalidates the detail provider for the id captured when the panel was built.
        // readMessage gets the general try-again text as its fallback.
        auto *panel = new PErrorState(PFeedbackStrings::tr(PFeedbackStrings::couldNotLoadThisFeedback, this),
                                      PAppError::readMessage(detail.error(), PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this)),
                                      u"Try Again"_s, [this, id] { container().invalidate(feedbackDetailNotifierProvider(id)); },
                                      this);
        panel->setObjectName(u"feedbackDetailPageError"_s);
        m_content = panel;
        break;
    }
    case Kind::missing: {
        auto *card = new QFrame(this);
        card->setObjectName(u"feedbackDetailNotFound"_s);
        card->setProperty(PThemeStyleSheet::roleProperty, u"card"_s);
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(24, 24, 24, 24);
        QLabel *text = PFeedbackWidgets::plainLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackNotFound, this), card);
        text->setAlignment(Qt::AlignCenter);
        PTypography::setStyle(text, PTextTheme::Style::BodyLarge);
        layout->addWidget(text);
        // The holder puts the card at the top with a stretch below it. This keeps the not-found
        // card at its natural height instead of filling the body.
        auto *holder = new QWidget(this);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->addWidget(card);
        holderLayout->addStretch(1);
        m_content = holder;
        break;
    }
    case Kind::shown: {
        // stateOf gives shown only when the value holds a feedback, so both dereferences find one.
        // The page form sits in a plain scroll column that fills the body.
        auto *detailView = new PFeedbackDetailView(**detail.value(), tables, PFeedbackDetailView::Form::page);
        QScrollArea *scroll = PPlainWidgets::scrollColumn(detailView, this);
        scroll->setObjectName(u"feedbackDetailPageScroll"_s);
        m_content = scroll;
        break;
    }
    }
    // Stretch 1 lets whichever state widget was built take the body's full height.
    m_body->addWidget(m_content, 1);
}
