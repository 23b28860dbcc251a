/*
 * Wraps one child in a custom layout that keeps 24 pixels of padding on each side, caps the
 * child's width and places it by the alignment. PContentConstraint stores the settings, and
 * render() pushes them into its ConstraintLayout, which invalidates itself so that the next layout
 * pass calls setGeometry again. The layout always reports horizontal expansion, and vertical
 * expansion only when the child expands, and it answers height-for-width at the child's capped
 * width.
 */
#include "app/ui/widgets/content_constraint.h"

#include <QLayout>
#include <QStyle>

namespace {

// One item: inset by the padding, no wider than the maximum, placed by the alignment. The child
// fills the height when it expands vertically; otherwise it takes its preferred height.
class ConstraintLayout : public QLayout
{
public:
    explicit ConstraintLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns its single item and deletes it.
    ~ConstraintLayout() override { delete m_item; }

    void setMaxWidth(int maxWidth)
    {
        m_maxWidth = maxWidth;
        invalidate();
    }
    void setItemAlignment(Qt::Alignment alignment)
    {
        m_alignment = alignment;
        invalidate();
    }

    void addItem(QLayoutItem *item) override
    {
        // A second added item replaces the first and deletes it, so the layout never holds more
        // than one.
        delete m_item;
        m_item = item;
        invalidate();
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override
    {
        if (index != 0 || !m_item)
            return nullptr;
        QLayoutItem *item = m_item;
        m_item = nullptr;
        invalidate();
        return item;
    }

    Qt::Orientations expandingDirections() const override
    {
        // Horizontal is always reported so that the widget takes the full width and the child can
        // be aligned within it.
        Qt::Orientations directions = Qt::Horizontal;
        if (m_item && (m_item->expandingDirections() & Qt::Vertical))
            directions |= Qt::Vertical;
        return directions;
    }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        // The question comes with the full width and is answered for the box: width 1000 with a
        // maximum of 800 asks the child for heightForWidth(800).
        return m_item ? m_item->heightForWidth(boxWidth(width)) : 0;
    }
    QSize sizeHint() const override
    {
        if (!m_item)
            return QSize(2 * PContentConstraint::horizontalPadding, 0);
        const QSize hint = m_item->sizeHint();
        // A child hinting 1400 wide under a 1240 maximum gives 1240 + 48 = 1288.
        return QSize(qMin(hint.width(), m_maxWidth) + 2 * PContentConstraint::horizontalPadding, hint.height());
    }
    QSize minimumSize() const override
    {
        if (!m_item)
            return QSize(2 * PContentConstraint::horizontalPadding, 0);
        const QSize minimum = m_item->minimumSize();
        return QSize(qMin(minimum.width(), m_maxWidth) + 2 * PContentConstraint::horizontalPadding, minimum.height());
    }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item)
            return;
        const int width = boxWidth(rect.width());
        const int availableHeight = rect.height();
        int height = availableHeight;
        // A child that does not expand vertically gets its height-for-width or preferred height,
        // at least its minimum and at most the available height.
        if (!(m_item->expandingDirections() & Qt::Vertical)) {
            const int preferred = m_item->hasHeightForWidth() ? m_item->heightForWidth(width) : m_item->sizeHint().height();
            height = qMin(availableHeight, qMax(preferred, m_item->minimumSize().height()));
        }
        const QRect inner = rect.adjusted(PContentConstraint::horizontalPadding, 0, -PContentConstraint::horizontalPadding, 0);
        QWidget *owner = parentWidget();
        // visualAlignment mirrors left and right in right-to-left layouts; the vertical flags
        // below need no mirroring.
        const Qt::Alignment visual = QStyle::visualAlignment(owner ? owner->layoutDirection() : Qt::LeftToRight, m_alignment);
        int x = inner.left();
        // For a rect at 0 that is 1000 wide, the inner area spans 24..975. An 800 box then goes to
        // x = 24 + (952 − 800) / 2 = 100 when centred, or x = 975 + 1 − 800 = 176 when aligned
        // right.
        if (visual & Qt::AlignHCenter)
            x = inner.left() + (inner.width() - width) / 2;
        else if (visual & Qt::AlignRight)
            x = inner.right() + 1 - width;
        int y = rect.top();
        if (m_alignment & Qt::AlignVCenter)
            y = rect.top() + (availableHeight - height) / 2;
        else if (m_alignment & Qt::AlignBottom)
            y = rect.bottom() + 1 - height;
        m_item->setGeometry(QRect(x, y, width, height));
    }

private:
    int boxWidth(int width) const
    {
        // A rect 30 wide gives 30 − 48 = −18, which is clamped to a zero-width box.
        return qMax(0, qMin(m_maxWidth, width - 2 * PContentConstraint::horizontalPadding));
    }

    QLayoutItem *m_item = nullptr;
    // The width is uncapped until render() sets the widget's maximum.
    int m_maxWidth = QWIDGETSIZE_MAX;
    Qt::Alignment m_alignment = Qt::AlignTop | Qt::AlignHCenter;
};

} // namespace

PContentConstraint::PContentConstraint(QWidget *child, int maxWidth, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_maxWidth(qMax(0, maxWidth))
    , m_alignment(alignment)
{
    setObjectName(QStringLiteral("contentConstraint"));
    auto *layout = new ConstraintLayout(this);
    // With a null child the layout stays empty, and its hints are just the 48 pixels of padding.
    if (child)
        layout->addWidget(child);
    render();
}

void PContentConstraint::setMaxWidth(int maxWidth)
{
    m_maxWidth = qMax(0, maxWidth);
    render();
}

void PContentConstraint::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    render();
}

void PContentConstraint::render()
{
    // The constructor installed a ConstraintLayout as this widget's layout, and the static_cast
    // depends on that.
    auto *constraint = static_cast<ConstraintLayout *>(layout());
    constraint->setMaxWidth(m_maxWidth);
    constraint->setItemAlignment(m_alignment);
}
