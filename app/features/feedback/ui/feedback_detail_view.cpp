/*
 * Builds the sections of one feedback as a widget tree, entirely in the constructor. The page form
 * (buildPage) and the pane form (buildPane) share helpers for sections, guest badges, the comment
 * and the AI analysis. The feedback and the tables list arrive by value and are kept. Both screens
 * compare them through feedback() and tables() with fresh data, and build a new view when they
 * differ. stateOf() is the rule both screens use to pick loading, error, missing or shown from one
 * detail value. Only the pane form has a delete button, which just emits deleteRequested.
 */
#include "app/features/feedback/ui/feedback_detail_view.h"

#include "app/features/feedback/ui/feedback_labels.h"
#include "app/features/feedback/ui/feedback_texts.h"
#include "app/features/feedback/ui/feedback_widgets.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/long_text.h"
#include "app/ui/local_time_texts.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/text_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using PFeedbackWidgets::plainLabel;

PFeedbackDetailView::PFeedbackDetailView(FeedbackModel feedback, QList<TableModel> tables, Form form, QWidget *parent)
    : QWidget(parent)
    , m_feedback(std::move(feedback))
    , m_tables(std::move(tables))
    , m_form(form)
{
    setObjectName(u"feedbackDetailView"_s);
    // The dark flag is read once, from the parent when one is given, else from the view itself. It
    // picks the polarity and delete-icon colours for the whole build. Both screens construct the
    // view without a parent.
    m_dark = PColors::isDark(parent ? parent : this);
    if (form == Form::page)
        buildPage();
    else
        buildPane();
}

// The order settles overlaps. An error counts only when no load is running, and a value holding a
// feedback beats a running load. A running load comes next, and anything else, such as a value
// without a feedback, is missing. Example: an error with a load running and no value gives
// loading; the same with a feedback value gives shown.
PFeedbackDetailView::State PFeedbackDetailView::stateOf(const AsyncValue<std::optional<FeedbackModel>> &detail)
{
    if (detail.hasError() && !detail.isLoading())
        return State::error;
    if (detail.hasValue() && detail.value()->has_value())
        return State::shown;
    if (detail.isLoading())
        return State::loading;
    return State::missing;
}

QWidget *PFeedbackDetailView::section(const QString &objectName, const QString &title, QWidget *content)
{
    // The section is a rounded card-surface box (radius 18, padding 18/16/18/18, gap 12) with a
    // bold TitleMedium heading. `content` is reparented into the box below the heading; a null
    // content leaves the heading alone.
    QWidget *box = PFeedbackWidgets::roundedBox(objectName, PColors::cardSurface(this), 18, this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);
    QLabel *heading = plainLabel(title, box);
    heading->setObjectName(u"feedbackDetailSectionTitle"_s);
    PTypography::setStyle(heading, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(heading, 700);
    column->addWidget(heading);
    if (content) {
        content->setParent(box);
        column->addWidget(content);
    }
    return box;
}

QWidget *PFeedbackDetailView::guestBadges(int spacing)
{
    // The flow box places one pill per badge from categoryBadges, in the order it returns them,
    // with `spacing` as the gap (8 on the page, 10 in the pane). Only the page form makes the
    // pills semi-bold.
    QWidget *flow = PFeedbackWidgets::flowBox(spacing, this);
    for (const FeedbackCategoryBadge &badge : PFeedbackTexts::categoryBadges(m_feedback)) {
        QLabel *pill = PFeedbackWidgets::pill(PFeedbackTexts::badgeLabel(this, badge), PFeedbackTexts::toneColor(badge.tone),
                                              0.08, false, flow);
        pill->setObjectName(u"feedbackGuestBadge"_s);
        if (m_form == Form::page)
            PTypography::setWeight(pill, 600);
        flow->layout()->addWidget(pill);
    }
    return flow;
}

QWidget *PFeedbackDetailView::signalTile(FeedbackCategory category, const FeedbackCategoryAnalysis &analysis)
{
    // The polarity colour, chosen for the theme read in the constructor, serves three ways: as the
    // chip's text colour, as a 14% fill behind the chip, and as an 8% fill of the whole tile. It
    // is also stored on the tile as the signalColor property.
    const QColor signal = PFeedbackTexts::polarityColor(analysis.polarity(), m_dark);
    QColor fill = signal;
    fill.setAlphaF(0.08);
    QWidget *tile = PFeedbackWidgets::roundedBox(u"feedbackSignalTile"_s, fill, 14, this);
    tile->setProperty("signalColor", signal);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel *name = plainLabel(feedbackCategoryLabel(this, category), tile);
    name->setObjectName(u"feedbackSignalCategory"_s);
    PTypography::setStyle(name, PTextTheme::Style::BodyMedium);
    PTypography::setWeight(name, 700);
    // The category name takes the row's spare width (stretch 1). The chip keeps its label on one
    // line and is centred vertically beside it.
    row->addWidget(name, 1);
    QColor chipFill = signal;
    chipFill.setAlphaF(0.14);
    QLabel *chip = plainLabel(feedbackPolarityLabel(this, analysis.polarity()), tile);
    chip->setObjectName(u"feedbackSignalPolarity"_s);
    chip->setWordWrap(false);
    PTypography::setStyle(chip, PTextTheme::Style::BodySmall);
    PTypography::setWeight(chip, 700);
    chip->setStyleSheet(u"QLabel { background-color: %1; color: %2; border-radius: 9px; padding: 2px 10px; }"_s.arg(
        PThemeStyleSheet::css(chipFill), PThemeStyleSheet::css(signal)));
    row->addWidget(chip, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // The translated line gets the value from confidencePercent in its "percent" slot.
    QLabel *confidence = plainLabel(PFeedbackStrings::trArgs(PFeedbackStrings::aiConfidence, this,
                                                             {{u"percent"_s, PFeedbackTexts::confidencePercent(analysis.confidence())}}),
                                    tile);
    confidence->setObjectName(u"feedbackSignalConfidence"_s);
    PTypography::setStyle(confidence, PTextTheme::Style::BodySmall);
    PTypography::setColor(confidence, PTypography::TextColor::Secondary);
    column->addWidget(confidence);
    // The evidence block is added only when the analysis has a non-empty evidence text. Otherwise
    // the tile ends with the confidence line.
    if (analysis.evidence() && !analysis.evidence()->isEmpty()) {
        auto *evidence = new PLongText(*analysis.evidence(), feedbackCategoryLabel(this, category), tile);
        evidence->view()->setObjectName(u"feedbackSignalEvidence"_s);
        PTypography::setStyle(evidence->view(), PTextTheme::Style::BodyMedium);
        column->addWidget(evidence);
    }
    return tile;
}

QWidget *PFeedbackDetailView::analysisDetails()
{
    auto *box = new QWidget(this);
    box->setObjectName(u"feedbackAnalysisDetails"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto secondary = [&](const QString &text, const QString &name) {
        QLabel *label = plainLabel(text, box);
        label->setObjectName(name);
        PTypography::setStyle(label, PTextTheme::Style::BodyMedium);
        PTypography::setColor(label, PTypography::TextColor::Secondary);
        column->addWidget(label);
    };
    const auto heading = [&](const QString &text) {
        QLabel *label = plainLabel(text, box);
        label->setObjectName(u"feedbackAnalysisHeading"_s);
        PTypography::setStyle(label, PTextTheme::Style::TitleSmall);
        PTypography::setWeight(label, 700);
        column->addWidget(label);
    };
    // There are three outcomes. No analysis gives a single secondary line. Otherwise an optional
    // summary is followed either by the no-signals line or by a heading and the category tiles. A
    // summary with no mentioned categories therefore shows both the summary and the no-signals
    // line.
    const std::optional<FeedbackAIAnalysis> &analysis = m_feedback.aiAnalysis();
    if (!analysis) {
        secondary(PFeedbackStrings::tr(PFeedbackStrings::noAiInsightsAvailableYet, this), u"feedbackNoAiInsights"_s);
        return box;
    }
    if (!analysis->summary().isEmpty()) {
        heading(PFeedbackStrings::tr(PFeedbackStrings::aiSummary, this));
        auto *summary = new PLongText(analysis->summary(), PFeedbackStrings::tr(PFeedbackStrings::aiSummary, this), box);
        summary->view()->setObjectName(u"feedbackAiSummary"_s);
        PTypography::setStyle(summary->view(), PTextTheme::Style::BodyMedium);
        column->addWidget(summary);
    }
    const QList<FeedbackCategory> mentioned = analysis->mentionedCategories();
    if (mentioned.isEmpty()) {
        secondary(PFeedbackStrings::tr(PFeedbackStrings::noCategorySignalsYet, this), u"feedbackNoCategorySignals"_s);
        return box;
    }
    heading(PFeedbackStrings::tr(PFeedbackStrings::aiDetectedCategories, this));
    // The tiles follow the order of mentionedCategories, and each reads its own analysis through
    // analysisFor.
    for (const FeedbackCategory category : mentioned)
        column->addWidget(signalTile(category, analysis->analysisFor(category)));
    return box;
}

QWidget *PFeedbackDetailView::commentText()
{
    // Precondition: comment() holds a value, and both builders check that it is present and
    // non-empty before calling. The text is selectable, and the widget has no parent until
    // section() reparents it.
    auto *comment = new PLongText(*m_feedback.comment(), PFeedbackStrings::tr(PFeedbackStrings::commentColumnTitle, this));
    comment->view()->setObjectName(u"feedbackDetailCommentText"_s);
    comment->view()->setSelectable(true);
    PTypography::setStyle(comment->view(), PTextTheme::Style::BodyLarge);
    return comment;
}

// The page form shows a heading with a "received on" sentence, then a rating section and only the
// sections that have data. Unlike the pane, it leaves out the table and AI sections instead of
// showing fallbacks.
void PFeedbackDetailView::buildPage()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QLabel *heading = plainLabel(PFeedbackStrings::tr(PFeedbackStrings::guestFeedbackHeading, this), this);
    heading->setObjectName(u"feedbackDetailHeading"_s);
    PTypography::setStyle(heading, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(heading, 700);
    QLabel *received = plainLabel(PFeedbackStrings::trArgs(PFeedbackStrings::receivedOnDateTime, this,
                                                           {{u"datetime"_s, PLocalTime::dateAtTime(this, m_feedback.createdAt())}}),
                                  this);
    received->setObjectName(u"feedbackDetailReceived"_s);
    PTypography::setStyle(received, PTextTheme::Style::BodyMedium);
    PTypography::setColor(received, PTypography::TextColor::Secondary);
    auto *top = new QVBoxLayout;
    top->setSpacing(4);
    top->addWidget(heading);
    top->addWidget(received);
    column->addLayout(top);

    auto *rating = new QWidget;
    auto *ratingRow = new QHBoxLayout(rating);
    ratingRow->setContentsMargins(0, 0, 0, 0);
    ratingRow->setSpacing(12);
    // The page's stars are 30 px, against 24 in the pane.
    ratingRow->addWidget(new PFeedbackStars(m_feedback.rating(), 30, rating));
    QLabel *outOf = plainLabel(PFeedbackStrings::trArgs(PFeedbackStrings::ratingOutOfFive, this, {{u"rating"_s, m_feedback.rating()}}), rating);
    outOf->setObjectName(u"feedbackDetailRatingText"_s);
    PTypography::setStyle(outOf, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(outOf, 700);
    ratingRow->addWidget(outOf);
    ratingRow->addStretch(1);
    column->addWidget(section(u"feedbackDetailRating"_s, PFeedbackStrings::tr(PFeedbackStrings::ratingLabel, this), rating));

    if (m_feedback.comment() && !m_feedback.comment()->isEmpty()) {
        QWidget *comment = commentText();
        column->addWidget(section(u"feedbackDetailComment"_s, PFeedbackStrings::tr(PFeedbackStrings::commentColumnTitle, this), comment));
    }
    // The table section appears only when the feedback's table id resolves to a label among the
    // tables passed in.
    if (const std::optional<QString> label = resolveFeedbackTableLabel(m_feedback.tableId(), m_tables)) {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel *pill = PFeedbackWidgets::namePill(*label, holder);
        pill->setObjectName(u"feedbackDetailTablePill"_s);
        PTypography::setWeight(pill, 600);
        row->addWidget(pill);
        row->addStretch(1);
        column->addWidget(section(u"feedbackDetailTable"_s, PFeedbackStrings::tr(PFeedbackStrings::table, this), holder));
    }
    // Guest categories show when either positive or negative tags exist. The badges themselves
    // come from categoryBadges.
    if (!m_feedback.tags().isEmpty() || !m_feedback.negativeTags().isEmpty())
        column->addWidget(section(u"feedbackDetailGuestCategories"_s,
                                  PFeedbackStrings::tr(PFeedbackStrings::guestSelectedCategories, this), guestBadges(8)));
    const std::optional<FeedbackAIAnalysis> &analysis = m_feedback.aiAnalysis();
    // The AI section needs a summary or at least one mentioned category, so analysisDetails'
    // no-insights line never appears on the page.
    if (analysis && (!analysis->summary().isEmpty() || !analysis->mentionedCategories().isEmpty()))
        column->addWidget(section(u"feedbackDetailAi"_s, PFeedbackStrings::tr(PFeedbackStrings::aiAnalysisSectionTitle, this),
                                  analysisDetails()));
    // The trailing stretch keeps the sections packed at the top when the view is taller than they
    // are.
    column->addStretch(1);
}

void PFeedbackDetailView::buildPane()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel *title = plainLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackDetailsTitle, this), this);
    title->setObjectName(u"feedbackDetailTitle"_s);
    // Only the pane form marks its title through PReadingOrder.
    PReadingOrder::markTitle(title);
    PTypography::setStyle(title, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(title, 700);
    // The pane shows the bare date under its title, where the page uses the "received on"
    // sentence.
    QLabel *date = plainLabel(PLocalTime::dateAtTime(this, m_feedback.createdAt()), this);
    date->setObjectName(u"feedbackDetailDate"_s);
    PTypography::setStyle(date, PTextTheme::Style::BodyMedium);
    PTypography::setColor(date, PTypography::TextColor::Secondary);
    titles->addWidget(title);
    titles->addWidget(date);
    titleRow->addLayout(titles, 1);
    auto *remove = new QToolButton(this);
    remove->setObjectName(u"feedbackDetailDelete"_s);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIconSize(QSize(22, 22));
    remove->setIcon(PAppIcons::icon(PAppIcons::Kind::Delete, 22, PColorScheme::of(m_dark).error, devicePixelRatioF()));
    PAccessibleName::setToolTip(remove, PFeedbackStrings::tr(PFeedbackStrings::deleteFeedbackTooltip, this));
    // The button only emits deleteRequested, without an id. The screen that built the view knows
    // which feedback it shows and runs the confirmation.
    connect(remove, &QToolButton::clicked, this, &PFeedbackDetailView::deleteRequested);
    titleRow->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // The pane's rating has no section heading. It uses a bare rounded box with TitleLarge text
    // and 24 px stars.
    QWidget *ratingBox = PFeedbackWidgets::roundedBox(u"feedbackDetailRating"_s, PColors::cardSurface(this), 18, this);
    auto *ratingRow = new QHBoxLayout(ratingBox);
    ratingRow->setContentsMargins(18, 16, 18, 16);
    ratingRow->setSpacing(12);
    ratingRow->addWidget(new PFeedbackStars(m_feedback.rating(), 24, ratingBox));
    QLabel *outOf = plainLabel(PFeedbackStrings::trArgs(PFeedbackStrings::ratingOutOfFive, this, {{u"rating"_s, m_feedback.rating()}}), ratingBox);
    outOf->setObjectName(u"feedbackDetailRatingText"_s);
    PTypography::setStyle(outOf, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(outOf, 700);
    ratingRow->addWidget(outOf);
    ratingRow->addStretch(1);
    column->addWidget(ratingBox);

    if (m_feedback.comment() && !m_feedback.comment()->isEmpty()) {
        QWidget *comment = commentText();
        column->addWidget(section(u"feedbackDetailComment"_s, PFeedbackStrings::tr(PFeedbackStrings::commentColumnTitle, this), comment));
    }

    auto *tableHolder = new QWidget;
    auto *tableRow = new QHBoxLayout(tableHolder);
    tableRow->setContentsMargins(0, 0, 0, 0);
    // Unlike the page, the pane always has a table section. An unresolved table shows the
    // tableUnavailable text in a plain pill instead of a name pill.
    const std::optional<QString> tableLabel = resolveFeedbackTableLabel(m_feedback.tableId(), m_tables);
    QLabel *tablePill = tableLabel ? PFeedbackWidgets::namePill(*tableLabel, tableHolder)
                                   : PFeedbackWidgets::pill(PFeedbackStrings::tr(PFeedbackStrings::tableUnavailable, this),
                                                            QColor(), 0, false, tableHolder);
    tablePill->setObjectName(u"feedbackDetailTablePill"_s);
    tableRow->addWidget(tablePill);
    tableRow->addStretch(1);
    column->addWidget(section(u"feedbackDetailTable"_s, PFeedbackStrings::tr(PFeedbackStrings::table, this), tableHolder));

    if (!m_feedback.tags().isEmpty() || !m_feedback.negativeTags().isEmpty())
        column->addWidget(section(u"feedbackDetailGuestCategories"_s,
                                  PFeedbackStrings::tr(PFeedbackStrings::guestSelectedCategories, this), guestBadges(10)));
    // The AI section is always added here, so analysisDetails' fallback lines appear when there is
    // no analysis or no category signal. Its title string differs from the one on the page.
    column->addWidget(section(u"feedbackDetailAi"_s, PFeedbackStrings::tr(PFeedbackStrings::aiAnalysis, this), analysisDetails()));
    column->addStretch(1);
}
