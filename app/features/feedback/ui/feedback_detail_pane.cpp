/*
 * Fills the wide layout's detail pane for the selected feedback id. setSelectedId() stores the id
 * and calls render(). render() watches the detail and QR-code providers only while an id is
 * selected, and swaps the single content widget when the state key or the shown data changes. The
 * placeholder, the loading spinner and the sections each sit in a frame with the card role; the
 * error panel does not. A delete requested from the shown view runs the shared confirm-and-delete
 * flow. If the pane still exists, it then emits feedbackDeleted before that flow navigates.
 */
#include "app/features/feedback/ui/feedback_detail_pane.h"

#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_delete.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_widgets.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps `content` in a QFrame with the "card" role and 24 px padding. Adding the content to the
// frame's layout reparents it, so callers pass unparented widgets.
QWidget *card(const QString &objectName, QWidget *content, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty(PThemeStyleSheet::roleProperty, u"card"_s);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content);
    return frame;
}

} // namespace

PFeedbackDetailPane::PFeedbackDetailPane(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
{
    setObjectName(u"feedbackDetailPane"_s);
    m_layout = new QVBoxLayout(this);
    // Level with the list's header, which starts 28 px down.
    m_layout->setContentsMargins(0, 28, 0, 16);
    followTheme();
    render();
}

void PFeedbackDetailPane::setSelectedId(const std::optional<QString> &id)
{
    // A repeated id keeps the current content and skips the render. This includes nullopt, which
    // means nothing is selected.
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    render();
}

QWidget *PFeedbackDetailPane::placeholder()
{
    // The label is made without a parent; card() adopts it into a frame owned by the pane.
    QLabel *text = PFeedbackWidgets::plainLabel(PFeedbackStrings::tr(PFeedbackStrings::selectFeedbackPlaceholder, this), nullptr);
    text->setObjectName(u"feedbackDetailPlaceholderText"_s);
    text->setAlignment(Qt::AlignCenter);
    PTypography::setStyle(text, PTextTheme::Style::BodyLarge);
    PTypography::setColor(text, PTypography::TextColor::Secondary);
    return card(u"feedbackDetailPlaceholder"_s, text, this);
}

void PFeedbackDetailPane::render()
{
    watcher().beginRender();
    QString state = PScreenLook::key(this);
    std::optional<AsyncValue<std::optional<FeedbackModel>>> detail;
    QList<TableModel> tables;
    // With nothing selected, neither provider is watched and tables stay empty.
    if (m_selectedId) {
        detail = watcher().watch(feedbackDetailNotifierProvider(*m_selectedId));
        const AsyncValue<QList<TableModel>> tablesValue = watcher().watch(qrCodeNotifierProvider);
        if (tablesValue.hasValue())
            tables = *tablesValue.value();
    }
    using Kind = PFeedbackDetailView::State;
    // Nothing selected shows the placeholder, as a feedback that is gone does.
    const Kind kind = detail ? PFeedbackDetailView::stateOf(*detail) : Kind::missing;
    const bool shown = kind == Kind::shown;
    state += u"/%1"_s.arg(int(kind));
    // Whichever feedback it is about: an error panel's Try Again reads the one it names, and another
    // feedback selected may fail at once, with no loading between the two.
    if (kind != Kind::missing)
        state += u"/"_s + *m_selectedId;
    // The error text is added to the key, so a different message for the same feedback replaces
    // the panel.
    const QString failure = kind == Kind::error
        ? PAppError::readMessage(detail->error(), PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this))
        : QString();
    if (kind == Kind::error)
        state += u"/"_s + failure;
    const auto *view = m_content ? m_content->findChild<PFeedbackDetailView *>() : nullptr;
    // The kind test guards the double dereference: it runs only in the shown state, where the
    // value holds a feedback.
    if (state == m_shownState && (!shown || (view && view->feedback() == **detail->value() && view->tables() == tables)))
        return;
    m_shownState = state;
    PFeedbackWidgets::retire(m_content);
    // The id is copied for the lambdas so they keep naming the feedback they were built for, even
    // after m_selectedId changes. Every branch that dereferences it has a selection, because only
    // the missing state arises without one.
    const std::optional<QString> id = m_selectedId;
    if (kind == Kind::missing) {
        m_content = placeholder();
    } else if (kind == Kind::loading) {
        m_content = card(u"feedbackDetailLoading"_s, new PDelayedSpinner(u"feedback-detail-spinner"_s), this);
    } else if (kind == Kind::error) {
        auto *panel = new PErrorState(PFeedbackStrings::tr(PFeedbackStrings::couldNotLoadFeedback, this), failure,
                                      u"Try Again"_s, [this, id] { container().invalidate(feedbackDetailNotifierProvider(*id)); }, this);
        panel->setObjectName(u"feedbackDetailError"_s);
        m_content = panel;
    } else {
        auto *detailView = new PFeedbackDetailView(**detail->value(), tables, PFeedbackDetailView::Form::pane);
        connect(detailView, &PFeedbackDetailView::deleteRequested, this, [this, id] {
            // The confirmation is awaited, so the pane may be destroyed before the callback runs.
            // The QPointer skips the emit in that case. deletedId is a copy, so the callback does
            // not depend on the captured optional.
            const QPointer<PFeedbackDetailPane> self(this);
            const QString deletedId = *id;
            PAsync::fireAndForget(showFeedbackDeleteConfirmation(this, container(), m_navigation, deletedId, [self, deletedId] {
                if (self)
                    emit self->feedbackDeleted(deletedId);
            }));
        });
        auto *inner = new QWidget;
        auto *innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(24, 24, 24, 24);
        innerLayout->addWidget(detailView);
        // The 24 px padding lies inside the scrolled widget, so it scrolls with the sections. The
        // scroll area fills the card frame edge to edge, with zero margins. It is created without
        // a parent and is reparented by the frame's layout.
        QScrollArea *scroll = PPlainWidgets::scrollColumn(inner, nullptr);
        scroll->setObjectName(u"feedbackDetailScroll"_s);
        auto *frame = new QFrame(this);
        frame->setObjectName(u"feedbackDetailCard"_s);
        frame->setProperty(PThemeStyleSheet::roleProperty, u"card"_s);
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(scroll);
        m_content = frame;
    }
    // Stretch 1 gives the state widget all the pane's height below the top margin.
    m_layout->addWidget(m_content, 1);
}
