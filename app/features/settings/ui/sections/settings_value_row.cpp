/*
 * Builds a clickable settings row as a button whose child labels and chevron let mouse events pass
 * through, so every press lands on the row itself. The constructor lays out a title-and-subtitle
 * column that takes the spare width, then the value label and the chevron at their natural size.
 * The setters change only label text, the accessible name and the value description. The size
 * hints come from that layout, and paintEvent draws the rounded card background, darkened on hover
 * or press, and a focus ring.
 */
#include "app/features/settings/ui/sections/settings_value_row.h"

#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/focus_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Width and height of the chevron in pixels; the size is fixed, so the layout never stretches it.
constexpr int chevronSize = 20;

// The chevron at the end of the row, in the secondary text colour.
class Chevron : public QWidget
{
public:
    explicit Chevron(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(chevronSize, chevronSize);
        // Lets a press on the chevron reach the row, so the row's button handling sees the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PAppIcons::paint(painter, PAppIcons::Kind::ChevronRight, rect(), PColors::textSecondary(this));
    }
};

// Makes a plain-text label that ignores the mouse; plain text keeps characters that look like
// markup from being read as rich text.
QLabel *rowLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PSettingsValueRow::PSettingsValueRow(QWidget *parent)
    : QAbstractButton(parent)
{
    // Takes the full width of the section, while the height follows the content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets both Tab and a click focus the row, so the focus ring in paintEvent can
    // appear.
    setFocusPolicy(Qt::StrongFocus);
    // Hover events make the row repaint when the mouse enters or leaves, which the underMouse()
    // tint in paintEvent needs.
    setAttribute(Qt::WA_Hover);

    m_title = rowLabel(QStringLiteral("settingsValueRowTitle"), this);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::BodyMedium);

    m_subtitle = rowLabel(QStringLiteral("settingsValueRowSubtitle"), this);
    m_subtitle->setWordWrap(true);
    PTypography::setStyle(m_subtitle, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);
    // Hidden until setSubtitle gives text, so a row without a subtitle keeps no empty line under
    // the title.
    m_subtitle->hide();

    m_value = rowLabel(QStringLiteral("settingsValueRowValue"), this);
    // A long value ("Segunda-feira, 09:00") breaks onto a second line on a narrow window rather
    // than widen the page.
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PTypography::setStyle(m_value, PTextTheme::Style::BodyMedium);
    PTypography::setWeight(m_value, 700);
    PTypography::setColor(m_value, PTypography::TextColor::Accent);

    m_chevron = new Chevron(this);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(0);
    // Stretch 1 gives the text column all spare width; the value and the chevron keep their size
    // hints.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(m_value, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
}

void PSettingsValueRow::setTitle(const QString &title)
{
    m_title->setText(title);
    // The accessible name follows the title, so the row is announced by its title and not by its
    // value.
    setAccessibleName(title);
}

void PSettingsValueRow::setTitleBold(bool bold)
{
    // 700 is the same bold weight the value label uses; 0 is handed to PTypography for the
    // non-bold case.
    PTypography::setWeight(m_title, bold ? 700 : 0);
}

void PSettingsValueRow::setSubtitle(const std::optional<QString> &subtitle)
{
    // An absent subtitle clears the old text as well as hiding it; a present but empty string
    // still shows the label.
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

void PSettingsValueRow::setValueText(const QString &value, const QString &spoken)
{
    m_value->setText(value);
    // A screen reader names the row by its title and says the value after it, as it says a
    // button's description (told again only when it changes).
    PAccessibleName::setValueDescription(this, spoken.isEmpty() ? value : spoken);
}

QString PSettingsValueRow::title() const
{
    return m_title->text();
}

QString PSettingsValueRow::valueText() const
{
    return m_value->text();
}

QSize PSettingsValueRow::sizeHint() const
{
    // The layout built in the constructor sets the size; the base class hint applies only when no
    // layout is set.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize PSettingsValueRow::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

bool PSettingsValueRow::hitButton(const QPoint &pos) const
{
    // Any point inside the row is a hit, padding included, so the whole card reacts to a press.
    return rect().contains(pos);
}

void PSettingsValueRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor background = PColors::cardSurface(this);
    // A disabled row keeps the plain card colour even under the mouse.
    if (isEnabled() && (isDown() || underMouse()))
        background = background.darker(isDown() ? 108 : 104);
    painter.setBrush(background);
    // Uses the same radius the class exposes, so the card corners match it.
    painter.drawRoundedRect(rect(), radius, radius);
    // The focus ring follows the same rounded outline, drawn over the background.
    if (hasFocus())
        PFocusRing::paint(painter, this, QRectF(rect()), radius, PColors::primary(this));
}
