/*
 * Builds the full view of one AI summary as cards in a scroll area. A main card holds the period
 * title, an optional trailing widget, figure chips and the summary text. Problem, recognition and
 * topic cards follow, each only when its list is non-empty. Anonymous helpers make the card frame,
 * the pill labels and the secondary cards, and render() assembles them into a fresh content widget
 * that it swaps into the scroll area. Content is rebuilt only when the look key changes, and the
 * scroll position and trailing widget are carried across each rebuild.
 */
#include "app/features/insights/ui/summary_detail_view.h"

#include "app/features/insights/ui/insights_texts.h"
#include "app/features/insights/ui/insights_widgets.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/long_text.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/utils/local_time.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/text_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Fixed colours for the problem and recognition cards, independent of the theme. Their tiles and
// severity pills use the same colour at reduced alpha.
const QColor problemColor(0xEF, 0x44, 0x44);
const QColor recognitionColor(0x22, 0xC5, 0x5E);

using PInsightsWidgets::plainLabel;

// Returns a frame tagged with the card role for the theme style sheet, already holding a
// QVBoxLayout. Callers static_cast frame->layout() back to QVBoxLayout, which holds only because
// this helper installs that layout.
QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("card"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    return frame;
}

// Styles an existing label as a pill and returns it. Fill and ink are written into the label's
// style sheet as CSS text at call time, so a theme change is picked up only when render()
// rebuilds.
QWidget *pill(QLabel *label, const QColor &fill, const QColor &ink)
{
    label->setWordWrap(false);
    PTypography::setStyle(label, PTextTheme::Style::LabelSmall);
    PTypography::setWeight(label, 700);
    label->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 8px; padding: 3px 10px;")
                             .arg(PThemeStyleSheet::css(fill), PThemeStyleSheet::css(ink)));
    return label;
}

// Works on a copy. For example, 0.08 gives the tile background and 0.12 the severity pill fill,
// both from the same base colour.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// `context` supplies the theme colours, texts and device pixel ratio. The frame is created without
// a parent and gets one when render() adds it to a layout. One tile is made per highlight, in list
// order. An empty list would give a heading-only card, but render() never passes one.
QWidget *highlightsCard(QWidget *context, const QString &objectName, const QColor &color, PAppIcons::Kind icon,
                        const QString &title, const QString &subtitle, const QList<AISummaryHighlight> &highlights)
{
    QFrame *frame = card(nullptr);
    frame->setObjectName(objectName);
    auto *column = static_cast<QVBoxLayout *>(frame->layout());
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto *iconLabel = new QLabel(frame);
    iconLabel->setPixmap(PAppIcons::pixmap(icon, 20, color, context->devicePixelRatioF()));
    heading->addWidget(iconLabel);
    QLabel *titleLabel = plainLabel(title, frame);
    PTypography::setStyle(titleLabel, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(titleLabel, 700);
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    QLabel *subtitleLabel = plainLabel(subtitle, frame);
    PTypography::setStyle(subtitleLabel, PTextTheme::Style::BodySmall);
    PTypography::setColor(subtitleLabel, PTypography::TextColor::Secondary);
    column->addWidget(subtitleLabel);
    for (const AISummaryHighlight &highlight : highlights) {
        auto *tile = new QFrame(frame);
        tile->setObjectName(QStringLiteral("summaryHighlightTile"));
        tile->setStyleSheet(QStringLiteral("QFrame#summaryHighlightTile { background-color: %1; border-radius: 12px; }")
                                .arg(PThemeStyleSheet::css(withAlpha(color, 0.08))));
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(14, 12, 14, 12);
        tileColumn->setSpacing(8);
        auto *top = new QHBoxLayout;
        // The category pill appears only when a category is set. The stretch keeps the severity
        // pill at the right end either way.
        if (highlight.category())
            top->addWidget(pill(PPlainWidgets::nameLabel(PInsightsTexts::categoryLabel(context, *highlight.category()), 1, tile),
                                PColors::primarySoft(context), PColors::primary(context)));
        top->addStretch(1);
        top->addWidget(pill(plainLabel(PInsightsTexts::severityLabel(context, highlight.severity()), tile), withAlpha(color, 0.12), color));
        tileColumn->addLayout(top);
        auto *summary = new PLongText(highlight.summary(), title, tile);
        summary->view()->setObjectName(QStringLiteral("summaryHighlightText"));
        PTypography::setStyle(summary->view(), PTextTheme::Style::BodyMedium);
        tileColumn->addWidget(summary);
        column->addWidget(tile);
    }
    return frame;
}

// Each topic tile has a fixed width of 220, so all tiles in the flow box are equally wide whatever
// their text.
QWidget *topicsCard(QWidget *context, const QList<AISummaryTopic> &topics)
{
    QFrame *frame = card(nullptr);
    frame->setObjectName(QStringLiteral("summaryTopicsCard"));
    auto *column = static_cast<QVBoxLayout *>(frame->layout());
    QLabel *title = plainLabel(PInsightsStrings::tr(PInsightsStrings::topThemes, context), frame);
    PTypography::setStyle(title, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(title, 700);
    column->addWidget(title);
    QLabel *subtitle = plainLabel(PInsightsStrings::tr(PInsightsStrings::topThemesSubtitle, context), frame);
    PTypography::setStyle(subtitle, PTextTheme::Style::BodySmall);
    PTypography::setColor(subtitle, PTypography::TextColor::Secondary);
    column->addWidget(subtitle);
    QWidget *tiles = PInsightsWidgets::flowBox(12, frame);
    for (const AISummaryTopic &topic : topics) {
        auto *tile = new QFrame(tiles);
        tile->setObjectName(QStringLiteral("summaryTopicTile"));
        tile->setFixedWidth(220);
        tile->setStyleSheet(QStringLiteral("QFrame#summaryTopicTile { background-color: %1; border-radius: 12px; }")
                                .arg(PThemeStyleSheet::css(PColors::primarySoft(context))));
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 10, 12, 10);
        tileColumn->setSpacing(4);
        // Topic labels are outside text, limited to POutsideText::nameLineLimit lines.
        QLabel *label = PPlainWidgets::nameLabel(topic.label(), POutsideText::nameLineLimit, tile);
        label->setObjectName(QStringLiteral("summaryTopicLabel"));
        PTypography::setWeight(label, 700);
        tileColumn->addWidget(label);
        // mentionCount fills the count argument and is passed again as the final argument of
        // tpArgs. The polarity text comes from PInsightsTexts.
        QLabel *meta = plainLabel(PInsightsStrings::tpArgs(PInsightsStrings::topicMetaLabel, context,
                                                           {{QStringLiteral("count"), QString::number(topic.mentionCount())},
                                                            {QStringLiteral("polarity"),
                                                             PInsightsTexts::polarityLabel(context, topic.polarity())}},
                                                           topic.mentionCount()),
                                  tile);
        PTypography::setStyle(meta, PTextTheme::Style::BodySmall);
        PTypography::setColor(meta, PTypography::TextColor::Secondary);
        tileColumn->addWidget(meta);
        tiles->layout()->addWidget(tile);
    }
    column->addWidget(tiles);
    return frame;
}

} // namespace

// The trailing widget is reparented at once, so the view owns it even before the first render.
// Because m_trailing is a QPointer, a trailing widget destroyed elsewhere reads as null and is
// skipped.
SummaryDetailView::SummaryDetailView(AISummaryModel summary, QWidget *trailing, QWidget *parent)
    : PScreen(parent)
    , m_summary(std::move(summary))
    , m_trailing(trailing)
{
    setObjectName(QStringLiteral("summaryDetailView"));
    m_scroll = PPlainWidgets::scrollColumn(nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    if (m_trailing)
        m_trailing->setParent(this);
    followTheme();
    render();
}

void SummaryDetailView::render()
{
    // The content is made of immutable data: it is made anew only for another language or theme
    // (a style or palette event that changes neither leaves it as it is).
    const QString look = PScreenLook::key(this);
    if (look == m_look)
        return;
    m_look = look;
    // The scroll value is read before the old content is replaced and set again at the end, so a
    // language or theme switch keeps the reader's place; the scroll bar clamps it to the new
    // range.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (m_trailing)
        m_trailing->setParent(this); // out of the old content, which goes below
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QFrame *main = card(content);
    main->setObjectName(QStringLiteral("summaryMainCard"));
    auto *mainColumn = static_cast<QVBoxLayout *>(main->layout());
    auto *titleRow = new QHBoxLayout;
    QLabel *title = plainLabel(PInsightsTexts::summaryPeriod(this, m_summary.periodStart(), m_summary.periodEnd()), main);
    title->setObjectName(QStringLiteral("summaryDetailTitle"));
    PReadingOrder::markTitle(title);
    PTypography::setStyle(title, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(title, 700);
    titleRow->addWidget(title, 1);
    // show() is needed because a widget moved to a new parent stays hidden until shown.
    if (m_trailing) {
        m_trailing->setParent(main);
        titleRow->addWidget(m_trailing, 0, Qt::AlignTop);
        m_trailing->show();
    }
    mainColumn->addLayout(titleRow);

    QWidget *chips = PInsightsWidgets::flowBox(8, main);
    // The chips are added in a fixed order: rating, feedback count, then the creation weekday.
    const auto addChip = [&](PAppIcons::Kind icon, const QString &text) {
        chips->layout()->addWidget(PInsightsWidgets::iconChip(icon, text, chips));
    };
    // Rating and feedback count are optional and their chips are omitted when absent. Only
    // presence is tested, so a present count of zero still gets a chip. The weekday chip is always
    // added.
    if (m_summary.avgRating())
        addChip(PAppIcons::Kind::Star, PInsightsTexts::averageRating(this, *m_summary.avgRating()));
    if (m_summary.feedbackCount())
        addChip(PAppIcons::Kind::Feedback, PInsightsTexts::feedbackCount(this, *m_summary.feedbackCount()));
    addChip(PAppIcons::Kind::Clock, PLocalTime::weekDay(this, m_summary.createdAt()));
    mainColumn->addWidget(chips);

    auto *text = new PLongText(m_summary.summaryText(), title->text(), main);
    text->view()->setObjectName(QStringLiteral("summaryDetailText"));
    text->view()->setSelectable(true);
    PTypography::setStyle(text->view(), PTextTheme::Style::BodyLarge);
    mainColumn->addWidget(text);
    column->addWidget(main);

    // Problems come from problemHighlights, while recognitions come from opportunityHighlights.
    const QList<AISummaryHighlight> problems = m_summary.problemHighlights();
    if (!problems.isEmpty())
        column->addWidget(highlightsCard(this, QStringLiteral("summaryProblemsCard"), problemColor,
                                         PAppIcons::Kind::Warning, PInsightsStrings::tr(PInsightsStrings::problemsTitle, this),
                                         PInsightsStrings::tr(PInsightsStrings::problemsSubtitle, this), problems));
    const QList<AISummaryHighlight> recognitions = m_summary.opportunityHighlights();
    if (!recognitions.isEmpty())
        column->addWidget(highlightsCard(this, QStringLiteral("summaryRecognitionsCard"), recognitionColor,
                                         PAppIcons::Kind::TrendingUp,
                                         PInsightsStrings::tr(PInsightsStrings::recognitionsTitle, this),
                                         PInsightsStrings::tr(PInsightsStrings::recognitionsSubtitle, this), recognitions));
    if (!m_summary.topics().isEmpty())
        column->addWidget(topicsCard(this, m_summary.topics()));
    column->addStretch(1);

    // The old content is taken out first because QScrollArea::setWidget destroys any widget it
    // still holds; taking it out leaves its disposal to retire. The trailing widget was already
    // moved out of it at the start of render().
    PInsightsWidgets::retire(m_scroll->takeWidget());
    m_scroll->setWidget(content);
    // QScrollArea::setWidget turns on the content's autoFillBackground; switching it off lets the
    // view's background show through.
    content->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}
