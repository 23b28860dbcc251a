/*
 * Draws the bottom sheet as a child covering the whole top-level window: a scrim over the window,
 * a panel at its bottom edge, and in the panel a scrolling column of restaurant rows plus an add
 * row. open() creates, places, shows and focuses it, and an event filter on the window places it
 * again on each resize. A row tap, the add row, Escape and a press outside the panel all go
 * through dismiss(). dismiss() acts once: it drops the filter, hides, emits closed() and closes,
 * and the sheet then deletes itself. The choice signals follow dismiss().
 */
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"

#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/restaurant/ui/restaurant_name_label.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/ui/widgets/tap_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int iconSize = 24;
constexpr int rowHeight = 56;
constexpr int rowPadding = 24;
constexpr qreal panelRadius = 28;
// Alpha applied to the colour scheme's shadow colour for the scrim in paintEvent.
constexpr float scrimOpacity = 0.32f;

} // namespace

RestaurantSwitcherSheet *RestaurantSwitcherSheet::open(QWidget *anchor, const QList<RestaurantModel> &restaurants,
                                                       const QString &shownId)
{
    // The sheet goes into the anchor's top-level window, not the anchor, so it can cover the whole
    // window. Without an anchor or a window nothing opens and the caller gets null.
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    auto *sheet = new RestaurantSwitcherSheet(window, restaurants, shownId);
    // Placed before show, so the panel already has its size and position when the sheet first
    // appears.
    sheet->place();
    sheet->show();
    sheet->raise();
    // Focus moves to the sheet so Escape reaches keyPressEvent; the constructor sets StrongFocus
    // for this.
    sheet->setFocus(Qt::PopupFocusReason);
    return sheet;
}

RestaurantSwitcherSheet::RestaurantSwitcherSheet(QWidget *window, const QList<RestaurantModel> &restaurants,
                                                 const QString &shownId)
    : PScreen(window)
    , m_window(window)
    , m_restaurants(restaurants)
    , m_shownId(shownId)
{
    setObjectName(QStringLiteral("restaurantSwitcherSheet"));
    // With WA_DeleteOnClose, the QWidget::close() call in dismiss() also deletes the sheet.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("restaurantSwitcherSheetPanel"));

    m_handle = new QWidget(m_panel);
    m_handle->setObjectName(QStringLiteral("restaurantSwitcherSheetHandle"));
    m_handle->setFixedSize(32, 4);

    m_title = new QLabel(m_panel);
    m_title->setObjectName(QStringLiteral("restaurantSwitcherSheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_title, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(m_title, 700);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("restaurantSwitcherSheetRows"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // One row per restaurant, in list order. The shown flag is fixed here and chooses the row's
    // icon in render(). Each click handler captures its id by value, so it does not depend on the
    // loop variable.
    for (const RestaurantModel &restaurant : m_restaurants) {
        auto *area = new PTapArea(list);
        area->setObjectName(QStringLiteral("restaurantSwitcherSheetRow"));
        area->setProperty("restaurantId", restaurant.id());
        const bool shown = restaurant.id() == m_shownId;
        area->setProperty("shown", shown);
        area->setMinimumHeight(rowHeight);
        auto *icon = new QLabel(area);
        icon->setObjectName(QStringLiteral("restaurantSwitcherSheetRowIcon"));
        icon->setFixedSize(iconSize, iconSize);
        auto *name = new PRestaurantNameLabel(area);
        name->setObjectName(QStringLiteral("restaurantSwitcherSheetRowName"));
        PTypography::setStyle(name, PTextTheme::Style::BodyLarge);
        name->setFullText(restaurant.name());
        auto *line = new QHBoxLayout(area);
        line->setContentsMargins(rowPadding, 0, rowPadding, 0);
        line->setSpacing(16);
        line->addWidget(icon);
        line->addWidget(name, 1);
        const QString id = restaurant.id();
        connect(area, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        rows->addWidget(area);
        m_rows.append({area, icon, shown});
    }
    // The stretch keeps the rows packed at the top when the scroll area is taller than they need.
    rows->addStretch(1);

    m_scroll = PPlainWidgets::scrollColumn(list, m_panel);
    m_scroll->setObjectName(QStringLiteral("restaurantSwitcherSheetScroll"));

    auto *divider = new QFrame(m_panel);
    divider->setObjectName(QStringLiteral("restaurantSwitcherSheetDivider"));
    divider->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("divider"));
    divider->setFixedHeight(1);

    m_addRow = new PTapArea(m_panel);
    m_addRow->setObjectName(QStringLiteral("restaurantSwitcherSheetAdd"));
    m_addRow->setMinimumHeight(rowHeight);
    m_addIcon = new QLabel(m_addRow);
    m_addIcon->setObjectName(QStringLiteral("restaurantSwitcherSheetAddIcon"));
    m_addIcon->setFixedSize(iconSize, iconSize);
    m_addLabel = new QLabel(m_addRow);
    m_addLabel->setObjectName(QStringLiteral("restaurantSwitcherSheetAddLabel"));
    m_addLabel->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_addLabel, PTextTheme::Style::BodyLarge);
    PTypography::setWeight(m_addLabel, 700);
    PTypography::setColor(m_addLabel, PTypography::TextColor::Accent);
    auto *addLine = new QHBoxLayout(m_addRow);
    addLine->setContentsMargins(rowPadding, 0, rowPadding, 0);
    addLine->setSpacing(16);
    addLine->addWidget(m_addIcon);
    addLine->addWidget(m_addLabel, 1);
    // The add row closes the sheet and then asks for the add flow through finish(true).
    connect(m_addRow, &QAbstractButton::clicked, this, [this] { finish(true); });

    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addSpacing(16);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(rowPadding, 0, rowPadding, 8);
    header->addWidget(m_title);
    column->addLayout(header);
    column->addWidget(m_scroll, 1);
    column->addWidget(divider);
    column->addWidget(m_addRow);

    // The filter lets the sheet follow the window's size; dismiss() removes it again.
    window->installEventFilter(this);
    // The panel and the rows take their colours from the theme.
    followTheme();
    render();
}

void RestaurantSwitcherSheet::render()
{
    m_title->setText(PRestaurantStrings::tr(PRestaurantStrings::switcherLabel, this));
    m_addLabel->setText(PRestaurantStrings::tr(PRestaurantStrings::addRestaurant, this));
    const qreal ratio = devicePixelRatioF();
    const QColor primary = PColors::primary(this);
    const QColor secondary = PColors::textSecondary(this);
    for (const Row &row : std::as_const(m_rows)) {
        row.icon->setPixmap(row.shown ? PAppIcons::pixmap(PAppIcons::Kind::CheckCircleFilled, iconSize, primary, ratio)
                                      : PAppIcons::pixmap(PAppIcons::Kind::Circle, iconSize, secondary, ratio));
        row.area->setOverlayColor(PColors::textPrimary(this));
    }
    m_addIcon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::AddCircle, iconSize, primary, ratio));
    m_addRow->setOverlayColor(primary);
    update();
}

void RestaurantSwitcherSheet::place()
{
    if (!m_window)
        return;
    // The sheet covers the whole window, so the scrim and the outside-press check span all of it.
    setGeometry(m_window->rect());
    const int width = std::min(m_window->width(), maxPanelWidth);
    const int maxHeight = int(std::floor(m_window->height() * maxHeightFraction));
    // Polishing first applies the style, so the size hints read below match the styled fonts and
    // margins.
    m_panel->ensurePolished();
    // The rows take their natural height: the scroll area alone would stop at a few rows.
    const int rowsHeight = m_scroll->widget()->sizeHint().height();
    // The panel's layout hint with the scroll area's own hint swapped for the rows' full height.
    // Example: 200 px of header, divider and add row plus 5 rows of 56 px gives 480.
    const int wanted = m_panel->layout()->sizeHint().height() - m_scroll->sizeHint().height() + rowsHeight;
    // The lower bound is capped at maxHeight because std::clamp needs low ≤ high. Example: an 800
    // px tall window gives maxHeight floor(800 × 0.72) = 576, so a wanted 480 stays 480, and 700
    // becomes 576 with the rows scrolling.
    const int height = std::clamp(wanted, std::min(m_panel->layout()->minimumSize().height(), maxHeight), maxHeight);
    // Centred horizontally and resting on the bottom edge. Example: a 1000 × 800 window, width
    // min(1000, 640) = 640 and height 480 give x = 180 and y = 320.
    m_panel->setGeometry((m_window->width() - width) / 2, m_window->height() - height, width, height);
}

void RestaurantSwitcherSheet::choose(const QString &id)
{
    if (m_closing)
        return;
    // The shown id is compared before dismissing. A tap on the row already shown only closes the
    // sheet and emits nothing.
    const bool shown = id == m_shownId;
    dismiss();
    if (!shown)
        Q_EMIT selectRequested(id);
}

void RestaurantSwitcherSheet::finish(bool add)
{
    if (m_closing)
        return;
    dismiss();
    if (add)
        Q_EMIT addRequested();
}

void RestaurantSwitcherSheet::dismiss()
{
    // m_closing makes dismiss run once. It is set before hide and close, so taps, presses or keys
    // that arrive while closing find the sheet already closing.
    if (m_closing)
        return;
    m_closing = true;
    if (m_window)
        m_window->removeEventFilter(this);
    hide();
    // closed() is emitted before close(), while the sheet still exists for its receivers.
    Q_EMIT closed();
    QWidget::close();
}

bool RestaurantSwitcherSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window's resize is handled here; every event still goes on to the base filter.
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void RestaurantSwitcherSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor scrim = PColorScheme::of(PColors::isDark(this)).shadow;
    scrim.setAlphaF(scrimOpacity);
    painter.fillRect(rect(), scrim);

    // The panel: rounded at the top, square where it meets the window's bottom edge.
    const QRectF panel = QRectF(m_panel->geometry());
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    // A rounded rect joined by a plain rect that starts panelRadius below the top. The winding
    // fill and simplified() merge them, which leaves only the two top corners rounded.
    shape.addRoundedRect(panel, panelRadius, panelRadius);
    shape.addRect(panel.adjusted(0, panelRadius, 0, 0));
    painter.fillPath(shape.simplified(), PColors::panelSurface(this));

    QColor handle = PColorScheme::of(PColors::isDark(this)).onSurfaceVariant;
    handle.setAlphaF(0.4f);
    // The handle widget only reserves space; its pill is painted here. Its rectangle is mapped
    // into sheet coordinates and filled with radius 2, half of its 4 px height.
    const QRectF handleRect(m_handle->mapTo(this, QPoint(0, 0)), QSizeF(m_handle->size()));
    QPainterPath grip;
    grip.addRoundedRect(handleRect, 2, 2);
    painter.fillPath(grip, handle);
}

void RestaurantSwitcherSheet::mousePressEvent(QMouseEvent *event)
{
    // A press outside the panel lands on the scrim and closes the sheet without a choice; it is
    // accepted so it goes no further. Presses inside the panel go to the base handler.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RestaurantSwitcherSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape closes without a choice, like a press on the scrim.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}
