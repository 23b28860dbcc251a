/*
 * Lays out and paints a push button whose label wraps between words. The preferred size stays
 * QPushButton's one-line sizeHint. The minimum width is the widest word plus the icon's room plus
 * the style's chrome, and heightForWidth measures the wrapped text at a given width and adds the
 * chrome. chrome() finds the style's margins by asking for the contents rect at that width.
 * paintEvent lets the style draw only the box, then draws the icon and the wrapped lines itself,
 * centred as one block.
 */
#include "app/ui/widgets/wrap_button.h"

#include <QFontMetricsF>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace {

// Pixels between the icon and the text; iconRoom counts it only when there is an icon.
constexpr int iconGap = 8;
// The same flags measure the text in heightForWidth and paintEvent and draw it, so the drawn lines
// break where the measured ones did.
constexpr int textFlags = Qt::AlignCenter | Qt::TextWordWrap;

} // namespace

PWrapButton::PWrapButton(QWidget *parent)
    : QPushButton(parent)
{
    // A fixed vertical policy with height-for-width makes layouts ask heightForWidth for the
    // height at the width they hand out.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize PWrapButton::chrome(int width) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // Both sides are clamped to 1 so the style never gets an empty rect. The height is the
    // one-line hint. The chrome is the rect minus the contents: a 200-wide rect with 176-wide
    // contents gives 24 across.
    option.rect = QRect(0, 0, std::max(width, 1), std::max(sizeHint().height(), 1));
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return {option.rect.width() - contents.width(), option.rect.height() - contents.height()};
}

int PWrapButton::iconRoom() const
{
    return icon().isNull() ? 0 : iconSize().width() + iconGap;
}

QSize PWrapButton::minimumSizeHint() const
{
    // As narrow as the widest word beside the icon; one line high at the least.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // Example: a widest word of 53.4 px rounds up to 54, plus a 16 px icon and 8 px gap, plus 24
    // px chrome, gives 102.
    const int width = int(std::ceil(widest)) + iconRoom() + chrome(sizeHint().width()).width();
    // The cap keeps the minimum from passing the preferred width, as with a one-word label. The
    // height is what the lines need at that narrowest width.
    return {std::min(width, sizeHint().width()), std::max(minimumHeight(), heightForWidth(width))};
}

int PWrapButton::heightForWidth(int width) const
{
    const QSize room = chrome(width);
    // At least 1, so the text is still measured when the chrome and icon take the whole width.
    const int textWidth = std::max(1, width - room.width() - iconRoom());
    // A rect 1e6 high leaves the line count as the only limit on the measured height.
    const qreal lines = QFontMetricsF(font()).boundingRect(QRectF(0, 0, textWidth, 1e6), textFlags, text()).height();
    const int needed = int(std::ceil(lines)) + room.height();
    // Never shorter than the one-line hint or the set minimum height, so a short label keeps the
    // normal button height.
    return std::max({needed, sizeHint().height(), minimumHeight()});
}

void PWrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    const QIcon buttonIcon = option.icon;
    // The button's box as the style draws it, the label drawn here.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    // initStyleOption filled in the widget's own rect, so this is the real area left for the
    // label.
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int textWidth = std::max(1, contents.width() - iconRoom());
    const QFontMetricsF metrics(font());
    const QRectF box = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), textFlags, label);
    // The icon and the lines as one block, centred.
    const qreal blockWidth = std::min<qreal>(box.width(), textWidth) + iconRoom();
    // Example: contents starting at 12 and 176 wide, with a 100-wide block, give x = 12 + 38 = 50.
    qreal x = contents.left() + (contents.width() - blockWidth) / 2;
    if (!buttonIcon.isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        // The icon is centred vertically within the contents, at the left edge of the block.
        const QRect iconRect(int(std::round(x)), contents.top() + (contents.height() - iconSize().height()) / 2,
                             iconSize().width(), iconSize().height());
        buttonIcon.paint(&painter, iconRect, Qt::AlignCenter, mode);
        x += iconRoom();
    }
    // The rect spans the full contents height, so AlignCenter centres the lines vertically. Its
    // width is the measured box plus one pixel.
    const QRectF textRect(x, contents.top(), std::min<qreal>(box.width(), textWidth) + 1, contents.height());
    // drawText uses the painter's pen, so the button-text colour is set explicitly, from the
    // disabled group when the button is disabled.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, textFlags, label);
}
