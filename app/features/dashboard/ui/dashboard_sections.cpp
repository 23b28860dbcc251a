/*
 * Builds the dashboard's cards and the two sections that load their own data. DashboardCard is the
 * themed frame whose vertical column the other cards fill. OverviewCard shows one figure, and
 * BreakdownRow shows one category with a bar. CategoryOverviewCard rebuilds its rows on each
 * setContent and reports the user's view switch through modeChanged. RatingTrendSection and
 * RecentFeedbacksSection are screens: each render starts a watcher pass, watches a provider keyed
 * by the current request or restaurant, and then chooses between a spinner, a message, a
 * placeholder or the data. The recent section replaces its widgets only when a key of what it
 * shows changes, and its rows open feedback through the navigation.
 */
#include "app/features/dashboard/ui/dashboard_sections.h"

#include "app/features/dashboard/ui/dashboard_texts.h"
#include "app/features/dashboard/ui/locale/dashboard_strings.h"
#include "app/features/dashboard/ui/rating_trend_chart.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/ui/feedback_labels.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/navigation.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/ui/widgets/tap_area.h"
#include "app/ui/widgets/window_width.h"
#include "app/utils/app_error.h"
#include "app/utils/local_time.h"
#include "platform/widgets/spinner.h"
#include "platform/widgets/switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using PPlainWidgets::plainLabel;
using PPlainWidgets::retire;

// The 8 px bar of a category row, filled to its percentage on a track of its colour.
class BreakdownBar : public QWidget
{
public:
    // The percentage is turned into a fraction clamped to 0..1, so 130 becomes 1.0 and -5 becomes
    // 0.0; the bar never overflows or draws backwards.
    BreakdownBar(double percentage, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_fraction(std::clamp(percentage / 100.0, 0.0, 1.0))
        , m_color(std::move(color))
    {
        // A height of 8 with the 4 px corner radius used in paintEvent gives both the track and
        // the fill fully round ends.
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The track is the bar's own colour at 12 % opacity, spread over the whole width, so the
        // unfilled part is tinted rather than grey.
        QColor track = m_color;
        track.setAlphaF(0.12f);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        // A zero fraction draws no fill. Any other fraction is at least 8 px wide, so a tiny share
        // still shows as a round dot: on a 200 px bar, 2 % would be 4 px and is raised to 8.
        if (m_fraction > 0) {
            painter.setBrush(m_color);
            painter.drawRoundedRect(QRectF(0, 0, std::max(8.0, width() * m_fraction), height()), 4, 4);
        }
    }

private:
    // A fraction between 0 and 1 after the clamp in the constructor.
    double m_fraction;
    QColor m_color;
};

// The round rating badge of a recent feedback.
QPixmap ratingBadge(int rating, qreal ratio, const QFont &font)
{
    // The colour depends on the rating; the circle uses it faintly and the digit at full strength.
    const QColor color = PDashboardTexts::ratingColor(rating);
    // The pixmap holds 36 × ratio device pixels, and the painting below uses 36 × 36 logical
    // units. At a ratio of 2 it has 72 × 72 pixels and stays sharp on high-density screens.
    QPixmap pixmap(QSize(36, 36) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Without the transparent fill, the corners outside the circle would hold uninitialised pixels
    // instead of showing the card behind.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 36, 36));
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, 36, 36), Qt::AlignCenter, QString::number(rating));
    return pixmap;
}

// A row of the recent list: the whole row is a button (a screen reader names it by its texts:
// the rating, the comment and the date), reached by the keyboard too.
class RecentRow : public PTapArea
{
public:
    RecentRow(std::function<void()> onClick, QWidget *parent)
        : PTapArea(parent)
    {
        setObjectName(u"dashboardRecentRow"_s);
        setCornerRadius(12);
        // Deferred: the navigation may replace the page holding this row.
        connect(this, &QAbstractButton::clicked, this, [this, onClick = std::move(onClick)] {
            // An empty std::function would throw std::bad_function_call when called, so a row
            // given no action just ignores the click.
            if (onClick)
                QTimer::singleShot(0, this, onClick);
        });
    }
};

} // namespace

// ---- cards ----

DashboardCard::DashboardCard(QWidget *parent)
    : QFrame(parent)
    , m_column(new QVBoxLayout(this))
{
    // The role property is what the theme style sheet matches to draw this frame as a card; the 20
    // px margins and 8 px spacing are the card's inner layout.
    setProperty(PThemeStyleSheet::roleProperty, u"card"_s);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(8);
}

// The label takes the row's stretch and the icon sits top-right. The trailing stretch keeps value
// and caption at the top when cards in one row get different heights.
OverviewCard::OverviewCard(PAppIcons::Kind icon, QWidget *parent)
    : DashboardCard(parent)
    , m_iconKind(icon)
    , m_label(plainLabel(QString(), this))
    , m_icon(new QLabel(this))
    , m_value(plainLabel(QString(), this))
    , m_caption(plainLabel(QString(), this))
{
    setObjectName(u"dashboardOverviewCard"_s);
    auto *top = new QHBoxLayout;
    PTypography::setStyle(m_label, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_label, PTypography::TextColor::Secondary);
    top->addWidget(m_label, 1);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    column()->addLayout(top);
    m_value->setObjectName(u"dashboardOverviewValue"_s);
    PTypography::setWeight(m_value, 700);
    column()->addWidget(m_value);
    PTypography::setStyle(m_caption, PTextTheme::Style::BodySmall);
    column()->addWidget(m_caption);
    column()->addStretch(1);
}

// Stores the colour so the icon can be repainted later. Compact mode picks the smaller headline
// and 16/14 px margins instead of 20 on every side, and each call sets both, so a card can switch
// back and forth.
void OverviewCard::setContent(const QString &label, const QString &value, const QColor &color, const QString &caption,
                              bool compact)
{
    m_color = color;
    m_label->setText(label);
    m_value->setText(value);
    m_caption->setText(caption);
    // The caption's colour goes through a style sheet on every call, so it follows each new
    // figure's colour.
    m_caption->setStyleSheet(u"color: %1;"_s.arg(PThemeStyleSheet::css(color)));
    PTypography::setStyle(m_value, compact ? PTextTheme::Style::HeadlineSmall : PTextTheme::Style::HeadlineMedium);
    column()->setContentsMargins(compact ? 16 : 20, compact ? 14 : 20, compact ? 16 : 20, compact ? 14 : 20);
    paintIcon();
}

QString OverviewCard::value() const
{
    return m_value->text();
}

// The icon is a pixmap tinted when it was made, so it is redrawn when the palette changes. This
// event also arrives when the window moves to a screen whose pixel ratio might differ.
void OverviewCard::changeEvent(QEvent *event)
{
    DashboardCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

// Before the first setContent the colour is a default, invalid QColor, and the icon stays empty
// rather than being drawn in an undefined colour.
void OverviewCard::paintIcon()
{
    if (m_color.isValid())
        m_icon->setPixmap(PAppIcons::pixmap(m_iconKind, 18, m_color, devicePixelRatioF()));
}

// The percentage and colour are kept for the getters. The label shows the percentage rounded by
// roundedPercent, while the bar receives the unrounded value.
BreakdownRow::BreakdownRow(const QString &label, double percentage, const QColor &color, const QString &detail,
                           QWidget *parent)
    : QWidget(parent)
    , m_percentage(percentage)
    , m_color(color)
{
    setObjectName(u"dashboardBreakdownRow"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    QLabel *name = plainLabel(label, this);
    PTypography::setWeight(name, 600);
    top->addWidget(name, 1);
    QLabel *percent = plainLabel(QString::number(PDashboardTexts::roundedPercent(percentage)) + u'%', this);
    percent->setObjectName(u"dashboardBreakdownPercent"_s);
    // The percentage stays on one line beside the name, which takes all the remaining width.
    percent->setWordWrap(false);
    PTypography::setColor(percent, PTypography::TextColor::Secondary);
    top->addWidget(percent);
    column->addLayout(top);
    QLabel *line = plainLabel(detail, this);
    line->setObjectName(u"dashboardBreakdownDetail"_s);
    PTypography::setStyle(line, PTextTheme::Style::BodySmall);
    PTypography::setColor(line, PTypography::TextColor::Secondary);
    column->addWidget(line);
    column->addWidget(new BreakdownBar(percentage, color, this));
}

// m_rowsColumn is created without a parent and is owned once it is added to the card's column. The
// leading stretch pushes the mode label, switch, mode label group to the right.
CategoryOverviewCard::CategoryOverviewCard(QWidget *parent)
    : DashboardCard(parent)
    , m_title(plainLabel(QString(), this))
    , m_subtitle(plainLabel(QString(), this))
    , m_direct(plainLabel(QString(), this))
    , m_expanded(plainLabel(QString(), this))
    , m_switch(new PSwitch(this))
    , m_rowsColumn(new QVBoxLayout)
{
    setObjectName(u"dashboardCategoryCard"_s);
    PTypography::setStyle(m_title, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(m_title, 700);
    column()->addWidget(m_title);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);
    column()->addWidget(m_subtitle);
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(10);
    switchRow->addStretch(1);
    m_direct->setWordWrap(false);
    m_expanded->setWordWrap(false);
    switchRow->addWidget(m_direct);
    m_switch->setObjectName(u"dashboardCategoryViewSwitch"_s);
    m_switch->setCheckable(true);
    switchRow->addWidget(m_switch);
    switchRow->addWidget(m_expanded);
    column()->addLayout(switchRow);
    m_rowsColumn->setSpacing(16);
    column()->addSpacing(8);
    column()->addLayout(m_rowsColumn);
    column()->addStretch(1);
    // Only user toggles are reported: setContent raises m_settingMode while it moves the switch
    // itself, so the state it shows never echoes back as a mode change.
    connect(m_switch, &PSwitch::toggled, this, [this](bool on) {
        if (!m_settingMode)
            Q_EMIT modeChanged(on ? DashboardCategoryViewMode::expanded : DashboardCategoryViewMode::direct);
    });
}

// The titles and mode labels are set again on every call, so a change of language shows on the
// next content. The rows are always rebuilt from scratch, with no diffing.
void CategoryOverviewCard::setContent(const DashboardStats &stats, DashboardCategoryViewMode mode)
{
    m_title->setText(PDashboardStrings::tr(PDashboardStrings::categoryOverviewTitle, this));
    m_subtitle->setText(PDashboardStrings::tr(PDashboardStrings::guestTagOverviewSubtitle, this));
    m_direct->setText(PDashboardStrings::tr(PDashboardStrings::directCategoryViewLabel, this));
    m_expanded->setText(PDashboardStrings::tr(PDashboardStrings::expandedCategoryViewLabel, this));
    const bool expanded = mode == DashboardCategoryViewMode::expanded;
    // A label is active when it matches the mode. m_direct gives (false) == expanded, so it is
    // active exactly in the direct view. The active label is accent-coloured at weight 700, the
    // other is secondary at weight 400.
    for (QLabel *label : {m_direct, m_expanded}) {
        const bool active = (label == m_expanded) == expanded;
        PTypography::setColor(label, active ? PTypography::TextColor::Accent : PTypography::TextColor::Secondary);
        PTypography::setWeight(label, active ? 700 : 400);
    }
    // Checked, the switch shows the expanded view: so a screen reader names it.
    m_switch->setAccessibleName(m_expanded->text());
    m_settingMode = true; // the switch follows the state; only the user's toggle changes it
    m_switch->setChecked(expanded);
    m_settingMode = false;

    // The old rows box goes away as a whole, and m_rows is cleared because its pointers belonged
    // to that box.
    retire(m_rowsBox);
    m_rows.clear();
    m_rowsBox = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    if (expanded) {
        for (const ExpandedCategoryStat &row : stats.expandedStats) {
            // Categories with no mentions are left out. The expanded view fills the bar with the
            // category's score, and the direct view with the share of positive ticks.
            if (row.mentionCount <= 0)
                continue;
            m_rows.append(new BreakdownRow(feedbackCategoryLabel(this, row.category), row.score,
                                           PDashboardTexts::categoryScoreColor(row.score),
                                           PDashboardTexts::expandedBreakdownLine(this, row.positiveTagCount,
                                                                                  row.negativeTagCount, row.aiOnlyCount),
                                           m_rowsBox));
        }
    } else {
        for (const GuestTagCategoryStat &row : stats.guestTagStats) {
            if (row.totalCount <= 0)
                continue;
            m_rows.append(new BreakdownRow(feedbackCategoryLabel(this, row.category), row.positivePercentage,
                                           PDashboardTexts::categoryScoreColor(row.positivePercentage),
                                           PDashboardTexts::directBreakdownLine(this, row.positiveCount, row.negativeCount,
                                                                                row.sharePercentage),
                                           m_rowsBox));
        }
    }
    for (BreakdownRow *row : std::as_const(m_rows))
        rows->addWidget(row);
    // With no row to show, a one-line message takes their place, and its text depends on the view.
    if (m_rows.isEmpty()) {
        QLabel *empty = plainLabel(PDashboardStrings::tr(expanded ? PDashboardStrings::noAiSignalsYet
                                                                 : PDashboardStrings::guestTagOverviewEmpty,
                                                        this),
                                  m_rowsBox);
        empty->setObjectName(u"dashboardCategoryEmpty"_s);
        PTypography::setColor(empty, PTypography::TextColor::Secondary);
        rows->addWidget(empty);
    }
    // The new box is the only widget in m_rowsColumn, because the previous one was retired above.
    m_rowsColumn->addWidget(m_rowsBox);
}

// ---- rating trend ----

RatingTrendSection::RatingTrendSection(ProviderContainer &container, QWidget *parent)
    : PScreen(container, parent)
    , m_card(new DashboardCard(this))
    , m_title(plainLabel(QString(), m_card))
    , m_subtitle(plainLabel(QString(), m_card))
    , m_loading(new QWidget(m_card))
    , m_message(plainLabel(QString(), m_card))
    , m_chart(new RatingTrendChart(m_card))
{
    // The loading area has a fixed 260 px height with a centred spinner. The first render, made
    // before any request, shows only the spinner.
    setObjectName(u"dashboardTrendSection"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    PTypography::setStyle(m_title, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(m_title, 700);
    m_card->column()->addWidget(m_title);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);
    m_card->column()->addWidget(m_subtitle);
    m_loading->setObjectName(u"dashboardTrendLoading"_s);
    m_loading->setFixedHeight(260);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new PSpinner(m_loading), 0, Qt::AlignCenter);
    m_card->column()->addWidget(m_loading);
    m_message->setObjectName(u"dashboardTrendMessage"_s);
    PTypography::setColor(m_message, PTypography::TextColor::Secondary);
    m_card->column()->addWidget(m_message);
    m_card->column()->addWidget(m_chart);
    m_card->column()->addStretch(1);
    followTheme();
    render();
}

// An equal request is ignored, so setting the same period again neither re-watches nor redraws
// anything.
void RatingTrendSection::setRequest(const DashboardTrendRequest &request)
{
    if (m_request == request)
        return;
    m_request = request;
    render();
}

// With no request yet, the section shows the spinner under its title, and no provider is watched.
void RatingTrendSection::render()
{
    watcher().beginRender();
    m_title->setText(PDashboardStrings::tr(PDashboardStrings::feedbackVolumeTitle, this));
    m_subtitle->setText(PDashboardStrings::tr(PDashboardStrings::feedbackVolumeSubtitle, this));
    if (!m_request) {
        m_loading->show();
        m_message->hide();
        m_chart->hide();
        return;
    }
    const AsyncValue<QList<RatingTrendPoint>> state = watcher().watch(dashboardRatingTrendProvider(*m_request));
    // A reload keeps what was shown (the old chart or message) until its answer arrives.
    const bool failed = state.hasError() && (!state.isLoading() || !state.hasValue());
    // Loading is shown only when there is nothing else to show: no value and no error yet.
    const bool loading = state.isLoading() && !state.hasValue() && !state.hasError();
    // value() is read only when neither failed nor loading. Every remaining combination of flags
    // above has a value.
    const bool empty = !failed && !loading && state.value()->isEmpty();
    m_loading->setVisible(loading);
    // For a failure or an empty result, the message stands alone and the title and subtitle are
    // hidden.
    m_title->setVisible(!failed && !empty);
    m_subtitle->setVisible(!failed && !empty);
    m_message->setVisible(failed || empty);
    m_chart->setVisible(!failed && !loading && !empty);
    if (failed)
        m_message->setText(PAppError::readMessage(state.error(),
                                              PDashboardStrings::tr(PDashboardStrings::ratingTrendUnavailable, this)));
    else if (empty)
        m_message->setText(PDashboardStrings::tr(PDashboardStrings::ratingTrendEmptyPlaceholder, this));
    else if (!loading)
        m_chart->setPoints(*state.value());
    // The chart is repainted even without new points, so theme changes reach it.
    m_chart->update();
}

// ---- recent feedback ----

RecentFeedbacksSection::RecentFeedbacksSection(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_column(new QVBoxLayout(this))
{
    // m_column holds one content widget at a time, which render replaces whenever its key changes.
    setObjectName(u"dashboardRecentSection"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    followTheme();
    render();
}

// The same restaurant, or no restaurant again, is ignored. A new one renders at once and watches
// that restaurant's list.
void RecentFeedbacksSection::setRestaurant(const std::optional<QString> &restaurantId)
{
    if (restaurantId == m_restaurantId)
        return;
    m_restaurantId = restaurantId;
    render();
}

// m_wide records the width class of the last render, so only a resize that crosses between narrow
// and wide rebuilds the rows.
void RecentFeedbacksSection::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    if (m_wide != PWindowWidth::isWide(this))
        render();
}

void RecentFeedbacksSection::render()
{
    watcher().beginRender();
    const bool wide = PWindowWidth::isWide(this);
    m_wide = wide;
    AsyncValue<QList<FeedbackModel>> state;
    enum class Shown { nothing, failure, rows } shown = Shown::nothing;
    // The key collects everything the widgets depend on: the look key, the width class, what is
    // shown, the error text, and each feedback's id, comment hash and creation time.
    QString key = PScreenLook::key(this) + (wide ? u"/wide"_s : u"/narrow"_s);
    if (m_restaurantId) {
        state = watcher().watch(dashboardRecentFeedbacksProvider(*m_restaurantId));
        // This uses the same rule as the trend section: an error while a reload still has a value
        // keeps the old rows.
        if (state.hasError() && (!state.isLoading() || !state.hasValue()))
            shown = Shown::failure;
        else if (state.hasValue() && !state.value()->isEmpty())
            shown = Shown::rows;
    }
    // The shown state becomes 0, 1 or 2, so switching between nothing, a failure and rows always
    // changes the key.
    key += u'/' + QString::number(int(shown));
    if (shown == Shown::failure)
        key += PAppError::readMessage(state.error(), QString());
    if (shown == Shown::rows) {
        for (const FeedbackModel &feedback : *state.value())
            key += u'/' + feedback.id() + QString::number(qHash(feedback.comment().value_or(QString())))
                   + QString::number(feedback.createdAt().microsecondsSinceEpoch());
    }
    // An equal key means the rows on screen already match, so repeated notifications leave the
    // widgets, and their hover and focus, untouched.
    if (key == m_shownKey)
        return;
    m_shownKey = key;
    retire(m_content);
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_column->addWidget(m_content);
    // While loading, with no restaurant, or with an empty list, the section is an empty widget and
    // takes no visible space.
    if (shown == Shown::nothing)
        return;
    if (shown == Shown::failure) {
        auto *card = new DashboardCard(m_content);
        QLabel *message = plainLabel(PAppError::readMessage(state.error(), PDashboardStrings::tr(
                                                                        PDashboardStrings::recentFeedbackUnavailable, this)),
                                    card);
        message->setObjectName(u"dashboardRecentMessage"_s);
        PTypography::setColor(message, PTypography::TextColor::Secondary);
        card->column()->addWidget(message);
        column->addWidget(card);
        return;
    }

    auto *heading = new QHBoxLayout;
    QLabel *title = plainLabel(PDashboardStrings::tr(PDashboardStrings::recentFeedbackSnippets, this), m_content);
    PTypography::setStyle(title, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(title, 700);
    // A long translated title wraps to at most two lines, plus 4 px so the descenders are not cut
    // off.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 4);
    heading->addWidget(title, 1);
    auto *viewAll = new QPushButton(PDashboardStrings::tr(PDashboardStrings::viewAllFeedback, this), m_content);
    viewAll->setObjectName(u"dashboardViewAllFeedback"_s);
    viewAll->setProperty(PThemeStyleSheet::roleProperty, u"text"_s);
    viewAll->setCursor(Qt::PointingHandCursor);
    // Navigation is deferred to the event loop, since going to the feed may replace the page that
    // holds this button.
    connect(viewAll, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { m_navigation.go(u"/feedback"_s); });
    });
    heading->addWidget(viewAll, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    auto *card = new DashboardCard(m_content);
    card->column()->setContentsMargins(8, 8, 8, 8);
    card->column()->setSpacing(0);
    for (const FeedbackModel &feedback : *state.value()) {
        const QString id = feedback.id();
        // The id is captured by value, so each row opens its own feedback even after the list is
        // rebuilt.
        auto *row = new RecentRow([this, id] { open(id); }, card);
        row->setProperty("feedbackId", id);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 10, 8, 10);
        rowLayout->setSpacing(16);
        row->setOverlayColor(PColors::textPrimary(this));
        auto *badge = new QLabel(row);
        // The badge is painted at this widget's pixel ratio and font, so it matches the text
        // around it.
        badge->setPixmap(ratingBadge(feedback.rating(), devicePixelRatioF(), font()));
        // The badge is only a picture, so it gets a spoken name such as the rating out of five.
        badge->setAccessibleName(
            PFeedbackStrings::trArgs(PFeedbackStrings::ratingOutOfFive, this, {{u"rating"_s, feedback.rating()}}));
        rowLayout->addWidget(badge, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString comment = feedback.comment() ? *feedback.comment()
                                                   : PDashboardTexts::noComment(this);
        // The comment gets one line in wide windows and two in narrow ones; crossing widths
        // re-renders through resizeEvent.
        auto *commentLabel = new PElidedLabel(wide ? 1 : 2, row);
        commentLabel->setObjectName(u"dashboardRecentComment"_s);
        commentLabel->setFullText(comment);
        // The guest's words (the beginning of a long comment) as plain text: a tool tip that looks
        // like markup is otherwise read as such.
        commentLabel->setToolTip(POutsideText::toolTip(comment));
        texts->addWidget(commentLabel);
        auto *date = new QLabel(PLocalTime::dayMonthYear(feedback.createdAt()), row);
        date->setObjectName(u"dashboardRecentDate"_s);
        PTypography::setStyle(date, PTextTheme::Style::BodySmall);
        PTypography::setColor(date, PTypography::TextColor::Secondary);
        texts->addWidget(date);
        rowLayout->addLayout(texts, 1);
        auto *chevron = new QLabel(row);
        chevron->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::ChevronRight, 18, PColors::textSecondary(this),
                                             devicePixelRatioF()));
        rowLayout->addWidget(chevron, 0, Qt::AlignVCenter);
        card->column()->addWidget(row);
    }
    column->addWidget(card);
}

// A wide window opens the feed with this feedback selected, and a narrow one opens the feedback's
// own page under "/feedback/".
void RecentFeedbacksSection::open(const QString &feedbackId)
{
    if (PWindowWidth::isWide(this)) {
        FeedbackFeedLink link;
        link.selectedFeedbackId = feedbackId;
        m_navigation.go(feedbackFeedLocation(link));
    } else {
        m_navigation.go(u"/feedback/"_s + feedbackId);
    }
}
