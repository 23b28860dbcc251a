/*
 * Shows the period's biggest issue. setStats and clear store or drop the statistics and call
 * render. render watches the server's theme for the first weakest category and picks one of four
 * headline states from that watch. It rebuilds the card's content only when a key built from
 * everything it would show has changed, and it swaps the new content widget in for the old one.
 * openFeed turns the same category and period into a feed location and navigates there after the
 * current event has returned.
 */
#include "app/features/dashboard/ui/biggest_issue_card.h"

#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/ui/dashboard_texts.h"
#include "app/features/dashboard/ui/locale/dashboard_strings.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/ui/feedback_labels.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/long_text.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/plain_widgets.h"
#include "platform/widgets/spinner.h"
#include "platform/widgets/text_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Tints the warning badge: the same colour is the icon's colour and, at 12% opacity, the badge's
// background.
const QColor issueRed(0xFFEF4444);
const QColor noteAmber(0xFFEAB308);

using PPlainWidgets::plainLabel;

// Builds a CSS rgba() colour from the colour's red, green and blue channels. The alpha is written
// as the 0–1 fraction passed in, as CSS expects.
QString rgba(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

BiggestIssueCard::BiggestIssueCard(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, WhileHidden::keepWatching, parent)
    , m_navigation(navigation)
{
    setObjectName(u"dashboardBiggestIssueCard"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The frame carries the "card" role for the theme style sheet. Every content widget is later
    // added to m_column inside it.
    auto *frame = new QFrame(this);
    frame->setProperty(PThemeStyleSheet::roleProperty, u"card"_s);
    m_column = new QVBoxLayout(frame);
    m_column->setContentsMargins(20, 20, 20, 20);
    outer->addWidget(frame);
    followTheme();
    // With no statistics yet, this first render hides the card, so it takes no room until setStats
    // is called.
    render();
}

void BiggestIssueCard::setStats(const QString &restaurantId, const DashboardStats &stats)
{
    // Identical statistics for the same restaurant cause no render pass at all.
    if (m_stats && *m_stats == stats && restaurantId == m_restaurantId)
        return;
    m_restaurantId = restaurantId;
    m_stats = stats;
    render();
}

void BiggestIssueCard::clear()
{
    // An already cleared card has nothing to forget. Otherwise the render that follows hides the
    // card and resets m_request, because it watches no theme.
    if (!m_stats)
        return;
    m_stats.reset();
    m_restaurantId.clear();
    render();
}

void BiggestIssueCard::render()
{
    // Each render starts a fresh watch pass. A theme that this pass does not watch again, as on
    // the early return just below, is no longer watched by the card.
    watcher().beginRender();
    if (!m_stats || m_stats->weakestCategories.isEmpty()) {
        m_request.reset();
        setVisible(false);
        return;
    }
    setVisible(true);
    const ExpandedCategoryStat &row = m_stats->weakestCategories.first();
    enum class Headline { loading, theme, fallback, fallbackWithNote } headline = Headline::fallback;
    std::optional<IssueTheme> theme;
    // The theme is asked for only from three issue feedbacks on. With two or fewer, no request is
    // kept and the headline stays the plain fallback: the category name with no error note.
    if (row.issueCount >= 3) {
        // The fingerprint is part of the key. A higher issue count or a newer quote therefore
        // makes a different request, and the theme is asked for again.
        m_request = IssueThemeRequest{m_restaurantId, m_stats->period, row.category,
                                      computeIssueFingerprint(row.category, row, m_stats->period)};
        const AsyncValue<IssueTheme> state = watcher().watch(issueThemeNotifierProvider(*m_request));
        if (state.isLoading()) {
            headline = Headline::loading;
        } else if (state.hasError()) {
            // Only a theme failure reporting too little evidence gives the plain fallback. A
            // transport failure, or an error of any other type (failure is null then), adds the
            // error note.
            const auto *failure = PErrors::as<IssueThemeException>(state.error());
            headline = failure && failure->kind() == IssueThemeError::insufficientEvidence ? Headline::fallback
                                                                                           : Headline::fallbackWithNote;
        } else {
            theme = *state.value();
            headline = Headline::theme;
        }
    } else {
        m_request.reset();
    }

    const QString category = feedbackCategoryLabel(this, row.category);
    // The key covers the look, the headline state, the theme text, the fingerprint and the number
    // of quotes. A render whose key equals the shown one returns here and keeps the current
    // widgets, so theme updates that change nothing on screen cost no rebuild.
    const QString key = PScreenLook::key(this) + u'/' + QString::number(int(headline)) + u'/'
                        + (theme ? theme->headline + theme->description : QString()) + u'/'
                        + computeIssueFingerprint(row.category, row, m_stats->period) + u'/'
                        + QString::number(row.topEvidences.size());
    if (key == m_shownKey)
        return;
    m_shownKey = key;
    // The old content is hidden at once but deleted only once control returns to the event loop. A
    // widget whose signal led here is therefore not destroyed while it is still in use.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // The new content is parented to the frame but added to m_column only at the end, after it has
    // been fully built.
    m_content = new QWidget(m_column->parentWidget());
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header: the red warning badge and the category.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *badge = new QLabel(m_content);
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background-color: %1; border-radius: 8px;"_s.arg(rgba(issueRed, 0.12)));
    badge->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::Warning, 18, issueRed, devicePixelRatioF()));
    header->addWidget(badge);
    QLabel *badgeText = plainLabel(PDashboardStrings::trArgs(PDashboardStrings::biggestIssueCategoryBadge, this,
                                                        {{u"category"_s, category}}),
                              m_content);
    badgeText->setObjectName(u"biggestIssueBadge"_s);
    PTypography::setColor(badgeText, PTypography::TextColor::Secondary);
    PTypography::setWeight(badgeText, 600);
    header->addWidget(badgeText, 1);
    column->addLayout(header);

    // While the theme is loading, a spinner with a "generating" title and a helper line stands in
    // for the headline. No description or note is shown in this state.
    if (headline == Headline::loading) {
        auto *loading = new QWidget(m_content);
        loading->setObjectName(u"biggestIssueLoading"_s);
        auto *loadingColumn = new QVBoxLayout(loading);
        loadingColumn->setContentsMargins(0, 0, 0, 0);
        auto *loadingRow = new QHBoxLayout;
        auto *spinner = new PSpinner(loading);
        spinner->setDiameter(18);
        loadingRow->addWidget(spinner);
        QLabel *generating = plainLabel(PDashboardStrings::tr(PDashboardStrings::biggestIssueGeneratingHeadline, this), loading);
        PTypography::setWeight(generating, 700);
        loadingRow->addWidget(generating, 1);
        loadingColumn->addLayout(loadingRow);
        QLabel *helper = plainLabel(PDashboardStrings::tr(PDashboardStrings::biggestIssueGeneratingHelper, this), loading);
        PTypography::setStyle(helper, PTextTheme::Style::BodySmall);
        PTypography::setColor(helper, PTypography::TextColor::Secondary);
        loadingColumn->addWidget(helper);
        column->addWidget(loading);
    } else {
        // A theme's headline goes through the name label with its line limit. Without a theme, the
        // fallback title names the category.
        QLabel *title = theme ? PPlainWidgets::nameLabel(theme->headline, POutsideText::nameLineLimit, m_content)
                              : plainLabel(PDashboardStrings::trArgs(PDashboardStrings::biggestIssueFallbackHeadline, this,
                                                                     {{u"category"_s, category}}),
                                           m_content);
        title->setObjectName(u"biggestIssueHeadline"_s);
        PTypography::setStyle(title, PTextTheme::Style::TitleLarge);
        PTypography::setWeight(title, 700);
        column->addWidget(title);
        // A theme may come with an empty description; in that case no description widget is
        // created.
        if (theme && !theme->description.isEmpty()) {
            auto *description = new PLongText(theme->description, POutsideText::name(theme->headline), m_content);
            description->view()->setObjectName(u"biggestIssueDescription"_s);
            PTypography::setColor(description->view(), PTypography::TextColor::Secondary);
            column->addWidget(description);
        }
        // The note appears only for a failed theme that was not refused for too little evidence.
        if (headline == Headline::fallbackWithNote) {
            QLabel *note = plainLabel(PDashboardStrings::tr(PDashboardStrings::biggestIssueErrorState, this), m_content);
            note->setObjectName(u"biggestIssueErrorNote"_s);
            note->setStyleSheet(u"background-color: %1; border-radius: 8px; padding: 10px;"_s.arg(rgba(noteAmber, 0.10)));
            column->addWidget(note);
        }
    }

    if (!row.topEvidences.isEmpty()) {
        QLabel *quotesLabel = plainLabel(PDashboardStrings::tr(PDashboardStrings::biggestIssueQuotesLabel, this), m_content);
        PTypography::setWeight(quotesLabel, 700);
        column->addWidget(quotesLabel);
        // At most three quotes are shown, even when the row carries more. mid(0, 3) returns the
        // whole list when it holds fewer than three.
        for (const IssueEvidence &evidence : row.topEvidences.mid(0, 3)) {
            auto *tile = new QWidget(m_content);
            tile->setObjectName(u"biggestIssueQuote"_s);
            auto *tileColumn = new QVBoxLayout(tile);
            tileColumn->setContentsMargins(12, 8, 12, 8);
            tileColumn->setSpacing(4);
            tile->setAttribute(Qt::WA_StyledBackground);
            // The selector matches the tile by object name. The left border therefore stays on the
            // tile and does not cascade to the labels inside it.
            tile->setStyleSheet(u"QWidget#biggestIssueQuote { border-left: 3px solid %1; }"_s.arg(
                PThemeStyleSheet::css(PColors::border(this))));
            // Wrapped anywhere: a quote without a space keeps to the card.
            auto *quote = new PElidedLabel(POutsideText::nameLineLimit, tile);
            // The quote opens with U+201E (double low-9 quotation mark) and closes with a straight
            // double quote.
            quote->setFullText(QChar(0x201E) + evidence.quote + u'"');
            quote->setObjectName(u"biggestIssueQuoteText"_s);
            QFont italic = quote->font();
            italic.setItalic(true);
            quote->setFont(italic);
            tileColumn->addWidget(quote);
            auto *ratingRow = new QHBoxLayout;
            ratingRow->setSpacing(4);
            auto *star = new QLabel(tile);
            star->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::Star, 14, PColors::primary(this), devicePixelRatioF()));
            ratingRow->addWidget(star);
            // The guest's rating is shown as "n/5" next to a star in the primary colour.
            QLabel *rating = plainLabel(u"%1/5"_s.arg(evidence.rating), tile);
            PTypography::setStyle(rating, PTextTheme::Style::BodySmall);
            PTypography::setColor(rating, PTypography::TextColor::Secondary);
            PTypography::setWeight(rating, 600);
            ratingRow->addWidget(rating, 1);
            tileColumn->addLayout(ratingRow);
            column->addWidget(tile);
        }
    }

    // The button appears only when there are issue feedbacks for the feed to list. Its label
    // carries their count.
    if (row.issueCount > 0) {
        auto *cta = new QPushButton(PDashboardStrings::trArgs(PDashboardStrings::biggestIssueViewFeedbacksCta, this,
                                                              {{u"count"_s, QString::number(row.issueCount)}}),
                                    m_content);
        cta->setObjectName(u"biggestIssueCta"_s);
        cta->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
        cta->setCursor(Qt::PointingHandCursor);
        cta->setIcon(PAppIcons::icon(PAppIcons::Kind::ChevronRight, 16, Qt::white, devicePixelRatioF()));
        connect(cta, &QPushButton::clicked, this, &BiggestIssueCard::openFeed);
        column->addWidget(cta, 0, Qt::AlignLeft);
    }
    // The content joins the card's column only here, once it has been completely built.
    m_column->addWidget(m_content);
}

void BiggestIssueCard::openFeed()
{
    // The statistics may have been cleared since the button was shown; without a weakest category
    // there is nowhere to go.
    if (!m_stats || m_stats->weakestCategories.isEmpty())
        return;
    FeedbackFeedLink link;
    link.category = m_stats->weakestCategories.first().category;
    link.polarity = FeedbackPolarityFilter::issueEvidence;
    // The feed filters by the very period the figures summarise.
    link.period = m_stats->period;
    // Deferred: the card may be deleted by the navigation it starts.
    const QString location = feedbackFeedLocation(link);
    // The location is captured by value, so it no longer depends on m_stats. Because this card is
    // the timer's context object, the call is dropped if the card is gone before the timer fires.
    QTimer::singleShot(0, this, [this, location] { m_navigation.go(location); });
}
