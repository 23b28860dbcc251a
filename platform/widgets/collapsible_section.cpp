/*
 * Builds a foldable section from a PDisclosureButton header above a body widget with its own
 * vertical layout. A click on the header flips the state through setExpanded, which shows or hides
 * the body, passes the state to the header, restyles it and repaints. updateHeader bakes the title
 * and colours into the header's text and style sheet, and runs again on any title, colour or
 * palette change. paintEvent draws the outline, the open tint and the arrow from the header's
 * geometry.
 */
#include "platform/widgets/collapsible_section.h"

#include "platform/widgets/disclosure_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kRadius = 6;
} // namespace

PCollapsibleSection::PCollapsibleSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new PDisclosureButton(this);
    m_header->setFlat(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lambda reads m_expanded at click time, so each click toggles from the current state,
    // including a state set from code.
    connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    layout->addWidget(m_header);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(18, 8, 18, 14);
    m_bodyLayout->setSpacing(8);
    // Hidden here to match m_expanded's initial false, because setExpanded(false) would return
    // early and never hide it.
    m_body->setVisible(false);
    layout->addWidget(m_body);

    connect(this, &QObject::objectNameChanged, this,
            [this](const QString &name) { m_header->setObjectName(name + QStringLiteral("Header")); });
    updateHeader();
}

void PCollapsibleSection::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    updateHeader();
}

QString PCollapsibleSection::title() const
{
    return m_title;
}

void PCollapsibleSection::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_header->setExpanded(expanded);
    updateHeader();
    // A repaint is needed because paintEvent draws the tint and the arrow's direction from
    // m_expanded.
    update();
    emit expandedChanged(expanded);
}

void PCollapsibleSection::addWidget(QWidget *widget)
{
    m_bodyLayout->addWidget(widget);
}

void PCollapsibleSection::setColors(const QColor &outline, const QColor &expandedTint, const QColor &accent,
                                    const QColor &text)
{
    m_outline = outline;
    m_tint = expandedTint;
    m_accent = accent;
    m_text = text;
    updateHeader();
    update();
}

void PCollapsibleSection::updateHeader()
{
    // The arrow follows the title at the far end: a text arrow keeps the button a plain one.
    m_header->setText(m_title);
    // Qt tells every call as a new name, changed or not: only a new one (this runs on every fold).
    if (m_header->accessibleName() != m_title)
        m_header->setAccessibleName(m_title);
    // The accent is used only while expanded and valid, then the set text colour, then the
    // palette's WindowText; expanded with an invalid accent gives m_text.
    const QColor text = m_expanded && m_accent.isValid() ? m_accent
                        : m_text.isValid()                ? m_text
                                                          : palette().color(QPalette::WindowText);
    // The 40px right padding keeps the text clear of the arrow, which paintEvent centres 20px in
    // from the header's right edge and draws 5px to each side.
    m_header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; min-height: 32px;"
                                           " padding: 6px 40px 6px 18px; font-weight: 600; color: %1; }")
                                .arg(text.name(QColor::HexArgb)));
    m_header->update();
}

void PCollapsibleSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // The half-pixel inset puts the 1px stroke on pixel centres inside the widget, so its edges
    // are not clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    if (m_expanded)
        painter.fillPath(path, m_tint.isValid() ? m_tint : palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(m_outline.isValid() ? m_outline : palette().color(QPalette::Mid), 1));
    painter.drawPath(path);

    // The arrow at the header's right end: down while folded, up while open.
    const QRect header = m_header->geometry();
    const QPointF centre(header.right() - 20, header.center().y() + 0.5);
    const QColor arrow = m_expanded && m_accent.isValid() ? m_accent
                         : m_text.isValid()                ? m_text
                                                           : palette().color(QPalette::WindowText);
    painter.setPen(QPen(arrow, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The sign of d flips the chevron. With d = 3 (folded), the ends sit at y -2 and the tip at
    // +3, so it points down. With d = -3, the ends sit at +2 and the tip at -3, so it points up.
    const double d = m_expanded ? -3 : 3;
    painter.drawPolyline(QPolygonF{centre + QPointF(-5, -d / 1.5), centre + QPointF(0, d / 1.5 + d / 3),
                                   centre + QPointF(5, -d / 1.5)});
}

bool PCollapsibleSection::event(QEvent *event)
{
    // The fallback text colour comes from the palette and is fixed into the style sheet, so a
    // palette change must rebuild it.
    if (event->type() == QEvent::PaletteChange)
        updateHeader();
    return QWidget::event(event);
}
