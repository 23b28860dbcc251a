/*
 * Builds small widgets the feedback screens share. Both pill() and namePill() end in styledPill,
 * which sets the object name, the typography and a per-label style sheet, and records the accent.
 * roundedBox paints a rounded fill on one named widget. PFeedbackStars paints five stars through
 * PFeedbackCardLayout::paintStar. PDelayedSpinner hides its spinner until a single-shot timer
 * shows it.
 */
#include "app/features/feedback/ui/feedback_widgets.h"

#include "app/features/feedback/ui/feedback_card_layout.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "platform/widgets/spinner.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace PFeedbackWidgets {

namespace {

QLabel *styledPill(QLabel *label, const QColor &accent, qreal fillOpacity, QWidget *parent)
{
    label->setObjectName(QStringLiteral("feedbackPill"));
    PTypography::setStyle(label, PTextTheme::Style::BodySmall);
    PTypography::setWeight(label, 500);
    // Theme colours are read from `parent` when the pill is made and written into its style sheet.
    QColor fill = PColors::panelSurface(parent);
    QColor border = PColors::border(parent);
    QString color;
    // An invalid accent keeps the panel fill and border, and adds no colour rule, so the text
    // keeps its typography colour.
    if (accent.isValid()) {
        fill = accent;
        // With fillOpacity 0.15 the fill is the accent at 15% alpha, while the border and text use
        // the full accent.
        fill.setAlphaF(fillOpacity);
        border = accent;
        color = QStringLiteral("color: %1;").arg(PThemeStyleSheet::css(accent));
    }
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 10px; "
                                        "padding: 3px 10px; %3 }")
                             .arg(PThemeStyleSheet::css(fill), PThemeStyleSheet::css(border), color));
    // The accent stays readable on the label as a dynamic property; it is invalid for a neutral
    // pill.
    label->setProperty("accent", accent);
    return label;
}

} // namespace

QLabel *pill(const QString &text, const QColor &accent, qreal fillOpacity, bool singleLine, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(!singleLine);
    return styledPill(label, accent, fillOpacity, parent);
}

QLabel *namePill(const QString &name, QWidget *parent)
{
    // The invalid colour makes this pill neutral, so the opacity of 0 is never used.
    return styledPill(PPlainWidgets::nameLabel(name, POutsideText::nameLineLimit, parent), QColor(), 0, parent);
}


QWidget *roundedBox(const QString &objectName, const QColor &fill, int radius, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    // A plain QWidget paints its style-sheet background only with this attribute.
    box->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the rule on the box itself, not on its children.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: %2; border-radius: %3px; }")
                           .arg(objectName, PThemeStyleSheet::css(fill))
                           .arg(radius));
    return box;
}

} // namespace PFeedbackWidgets

PFeedbackStars::PFeedbackStars(int rating, int starSize, QWidget *parent)
    : QWidget(parent)
    , m_rating(rating)
    , m_starSize(starSize)
{
    setObjectName(QStringLiteral("feedbackStars"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PFeedbackStars::sizeHint() const
{
    // Five stars plus four 2 px gaps: a star size of 16 gives 88×16.
    return QSize(5 * m_starSize + 4 * 2, m_starSize);
}

void PFeedbackStars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = PColors::primary(this);
    // Star i starts at x = i × (size + 2) and is filled when i < rating. A rating of 0 fills none;
    // a rating of 5 or more fills all.
    for (int i = 0; i < 5; ++i)
        PFeedbackCardLayout::paintStar(painter, QRectF(i * (m_starSize + 2), 0, m_starSize, m_starSize), i < m_rating, color);
}

PDelayedSpinner::PDelayedSpinner(const QString &spinnerName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feedbackDelayedSpinner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 24);
    auto *spinner = new PSpinner(this);
    spinner->setObjectName(spinnerName);
    spinner->setColor(PColors::primary(this));
    // Hidden until delayMs passes, so the 24 px margins hold the space while nothing shows.
    spinner->hide();
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    // The timer belongs to this widget: it goes with it.
    QTimer::singleShot(delayMs, this, [spinner] { spinner->show(); });
}
