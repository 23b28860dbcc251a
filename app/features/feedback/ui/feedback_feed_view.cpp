/*
 * Shows the model's feedback rows as painted cards in one scrolling column, under a header widget
 * that scrolls with them, or shows a status widget instead of the cards. Model signals go to
 * rowsInserted, rowsRemoved, reset and the dataChanged handler. These re-measure card contents
 * with measure, then relayout turns contents into card tops and heights at the viewport width,
 * caches the header height, sets the scroll range, places the header and status, and checks
 * paging. Painting, hit-testing and keyboard paging binary-search the shared m_tops and m_heights,
 * which stay the same length as m_contents after each relayout. Setting m_laidOutWidth to -1
 * forces the next relayout to lay out every card again. Mouse, key and focus events move the
 * current row and scroll it into sight, and a nested accessible class exposes each card as a list
 * item.
 */
#include "app/features/feedback/ui/feedback_feed_view.h"

#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/outside_text.h"
#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/accessible_parts.h"
#include "platform/widgets/choice_keys.h"
#include "platform/widgets/reading_order.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// How much of the column around a card or control scrolling into sight also shows: a gap between
// cards.
constexpr int revealMargin = PFeedbackCardLayout::spacing;

// The cards as items of one list, after the status while one shows (in the viewport) and the
// header where the view holds it: none of the view's scaffolding (the viewport with nothing in it,
// the scroll bars' holders), as Qt's item views list only their items.
class FeedbackFeedViewAccessible : public PAccessibleParts
{
public:
    // The view is the accessible object and each card is one of its parts.
    explicit FeedbackFeedViewAccessible(PFeedbackFeedView *view)
        : PAccessibleParts(view, QAccessible::List, QAccessible::ListItem)
    {
    }

    // cardCount is zero while a status shows, so the list then exposes no items.
    int partCount() const override { return view()->cardCount(); }
    QString partName(int index) const override { return view()->cardSpokenText(index); }
    QRect partRect(int index) const override
    {
        // cardRect is in viewport coordinates. Adding the viewport's offset inside the scroll area
        // gives the view's own coordinates.
        return view()->cardRect(index).translated(view()->viewport()->geometry().topLeft());
    }
    bool isPartCurrent(int index) const override { return index == view()->selectedRow(); }
    int focusedPart() const override
    {
        const int row = view()->currentRow();
        // The current row can outlive the cards, for example while a status hides them, so any row
        // at or past the count reports no focused item.
        return row < partCount() ? row : -1;
    }
    void pressPart(int index) override { view()->clickCard(index); }
    bool showsChildWidget(const QWidget *child) const override
    {
        // The header of a view placed alone, which keeps it inside; the viewport while it holds
        // the status.
        return child && (child == view()->header() || (child == view()->viewport() && view()->status()));
    }

private:
    // widget() is the view given to the constructor, so the cast holds.
    PFeedbackFeedView *view() const { return static_cast<PFeedbackFeedView *>(widget()); }
};

} // namespace

PFeedbackFeedView::PFeedbackFeedView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_clock([] { return PUtcTimestamp::now(); })
{
    PAccessibleFactory::install<PFeedbackFeedView, FeedbackFeedViewAccessible>();
    setObjectName(QStringLiteral("feedbackFeedList"));
    viewport()->setObjectName(QStringLiteral("feedbackFeedViewport"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    // Whenever the content grows or the viewport resizes, the range changes and paging is checked
    // again. This also covers a window tall enough that the cards never fill it.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkPaging(); });
    // A control in the column that takes the focus comes into sight, once the layouts that placed
    // it (a chip just made) have run.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only widgets inside the viewport (the status) or the header count. The call is queued so
        // pending layouts place the widget first, and the QPointer turns null if the widget is
        // deleted before then.
        if (now && (viewport()->isAncestorOf(now) || (m_header && m_header->isAncestorOf(now))))
            QMetaObject::invokeMethod(this, [this, focused = QPointer<QWidget>(now)] { revealFocused(focused); }, Qt::QueuedConnection);
    });
    m_style = PFeedbackCardStyle::of(this);
}

// Disconnecting first keeps the focus handler from scrolling a half-destroyed view.
PFeedbackFeedView::~PFeedbackFeedView()
{
    // The focus moves as the children go, with the column half gone.
    disconnect(m_focusWatch);
    // A header placed beside the list is not this view's child, so it is deleted here. The
    // QPointer reads null if it already went.
    delete m_header.data();
}

void PFeedbackFeedView::setModel(PFeedbackListModel *model)
{
    // Drops every connection from the old model to this view before the new model's signals are
    // wired.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { rowsRemoved(first, last); });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            // Remembers the current card's id so that reset can find the same feedback at its new
            // row.
            if (m_model && m_currentRow >= 0 && m_currentRow < m_model->rowCount())
                m_currentBeforeReset = m_model->feedbackAt(m_currentRow).id();
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { reset(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            // Changed rows may change height, so they are re-measured and the whole column is laid
            // out again.
            measure(from.row(), to.row());
            m_laidOutWidth = -1;
            relayout();
            // Items are only reported while the cards show.
            if (!m_status)
                PAccessibleParts::partsChanged(this, from.row(), to.row());
        });
    }
    // Rebuilds from the new model, or to an empty column when it is null.
    reset();
}

void PFeedbackFeedView::setHeader(QWidget *header)
{
    if (m_header == header)
        return;
    // The old header is deleted even when a new one is given.
    delete m_header;
    m_header = header;
    if (header) {
        // Beside the list (a view with no parent of its own keeps it inside).
        QWidget *beside = parentWidget() ? parentWidget() : this;
        if (header->parentWidget() != beside)
            header->setParent(beside);
        PReadingOrder::setScrolledBy(header, this);
        // eventFilter watches the header for layout requests and wheel events.
        header->installEventFilter(this);
        header->show();
    }
    relayout();
}

void PFeedbackFeedView::setStatus(QWidget *status)
{
    if (m_status == status)
        return;
    // Counted before m_status changes, because cardCount reads it.
    const int cardsBefore = cardCount();
    if (m_status) {
        m_status->hide();
        // The old status is hidden at once and deleted later from the event loop.
        m_status->deleteLater();
    }
    m_status = status;
    // Records the current scroll position so contentHeight can keep the column scrollable that
    // far. Only the part of that position within the header is kept.
    m_statusReach = status ? std::max(0, verticalScrollBar()->value()) : 0;
    if (status) {
        // Inside the viewport, the status is clipped and placed with the column.
        status->setParent(viewport());
        status->show();
    }
    relayout();
    // The cards are the list's items only while they show.
    const int cardsAfter = cardCount();
    // The card items vanish or reappear as a whole when a status comes or goes.
    if (cardsBefore > 0 && cardsAfter == 0)
        PAccessibleParts::partsRemoved(this, 0, cardsBefore - 1);
    else if (cardsBefore == 0 && cardsAfter > 0)
        PAccessibleParts::partsInserted(this, 0, cardsAfter - 1);
}

void PFeedbackFeedView::setSelectedId(const std::optional<QString> &id)
{
    m_selectedId = id;
    // The selected row is looked up by id, so it follows the feedback as rows move.
    const int row = (id && m_model) ? m_model->rowOf(*id) : -1;
    if (row != m_selectedRow) {
        const int previous = m_selectedRow;
        m_selectedRow = row;
        viewport()->update();
        PAccessibleParts::announceCurrent(this, previous, row);
    }
}

QString PFeedbackFeedView::cardAge(int row) const
{
    // Needs a model and a valid row, since neither is checked here.
    return PFeedbackTexts::relativeAge(this, m_model->feedbackAt(row).createdAt(), m_clock());
}

void PFeedbackFeedView::setClock(std::function<PUtcTimestamp()> clock)
{
    m_clock = std::move(clock);
    // Repaints so the ages are counted against the new clock.
    viewport()->update();
}

void PFeedbackFeedView::restyle()
{
    m_style = PFeedbackCardStyle::of(this);
    // With no contents the last row is -1, and measure does nothing.
    measure(0, int(m_contents.size()) - 1);
    m_laidOutWidth = -1;
    relayout();
}

int PFeedbackFeedView::cardWidth() const
{
    return viewport()->width();
}

int PFeedbackFeedView::headerHeight() const
{
    if (!m_header)
        return 0;
    // A header's height for the current width is preferred over its size hint.
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(viewport()->width()) : m_header->sizeHint().height();
}

int PFeedbackFeedView::cardsTop() const
{
    // This is the header height cached by the last relayout, not a fresh measure.
    return m_headerHeight;
}

int PFeedbackFeedView::contentHeight() const
{
    if (m_status) {
        const int statusHeight = m_status->hasHeightForWidth() ? m_status->heightForWidth(viewport()->width())
                                                               : m_status->minimumSizeHint().height();
        // Example: header 100, viewport 600, reach 300 gives min(300, 100) = 100, so the height is
        // 100 + max(status, 600) = 700. The range is then 100, which keeps the header scrolled
        // away. With reach 0 the range is 0.
        return m_headerHeight + std::max(statusHeight, viewport()->height() - m_headerHeight + std::min(m_statusReach, m_headerHeight));
    }
    if (m_contents.empty())
        return m_headerHeight;
    // The trailing gap applies only after cards.
    return m_headerHeight + m_cardsHeight + bottomGap;
}

void PFeedbackFeedView::reset()
{
    m_contents.clear();
    m_tops.clear();
    m_heights.clear();
    m_hoveredRow = -1;
    const int rows = m_model ? m_model->rowCount() : 0;
    // Empty contents are added first, then each is filled by measure. With zero rows the range
    // -1..-1 measures nothing.
    m_contents.resize(size_t(rows));
    measure(0, rows - 1);
    m_laidOutWidth = -1;
    m_selectedRow = (m_selectedId && m_model) ? m_model->rowOf(*m_selectedId) : -1;
    // The current row is restored by id only when modelAboutToBeReset recorded one, and the id is
    // then dropped.
    m_currentRow = (m_currentBeforeReset && m_model) ? m_model->rowOf(*m_currentBeforeReset) : -1;
    m_currentBeforeReset.reset();
    relayout();
    // Runs after relayout because landingRow reads the new tops.
    if (m_currentRow < 0 && hasFocus())
        m_currentRow = landingRow();
    PAccessibleParts::partsReset(this);
}

void PFeedbackFeedView::rowsInserted(int first, int last)
{
    // Placeholder contents keep m_contents in row order until measure fills them.
    m_contents.insert(m_contents.begin() + first, size_t(last - first + 1), PFeedbackCardContent());
    measure(first, last);
    // Rows added at the end, at the width last laid out, are appended to the layout. For example,
    // with 10 laid out and rows 10..14 inserted, first equals m_tops.size(). Any other insert
    // forces a full layout.
    if (first == int(m_tops.size()) && m_laidOutWidth == cardWidth()) {
        // Appended rows: only they are laid out.
        for (int row = first; row <= last; ++row) {
            const int height = PFeedbackCardLayout::height(m_contents[size_t(row)], m_laidOutWidth, m_style);
            // Each appended card starts one spacing below the previous card's bottom.
            const int top = row == 0 ? 0 : m_tops.back() + m_heights.back() + PFeedbackCardLayout::spacing;
            m_tops.push_back(top);
            m_heights.push_back(height);
        }
        // After this, tops and contents match in size, so relayout keeps them.
        m_cardsHeight = m_tops.empty() ? 0 : m_tops.back() + m_heights.back();
    } else {
        m_laidOutWidth = -1;
    }
    if (m_selectedId)
        m_selectedRow = m_model->rowOf(*m_selectedId);
    // Example: current 3, rows 2..4 inserted, so current becomes 6 and stays on the same feedback.
    if (m_currentRow >= first)
        m_currentRow += last - first + 1;
    relayout();
    // Items are only reported while the cards show.
    if (!m_status)
        PAccessibleParts::partsInserted(this, first, last);
}

void PFeedbackFeedView::rowsRemoved(int first, int last)
{
    // Counted before erasing, so a list that exposed no items reports no removal.
    const int cardsBefore = cardCount();
    m_contents.erase(m_contents.begin() + first, m_contents.begin() + last + 1);
    m_laidOutWidth = -1;
    m_hoveredRow = -1;
    m_selectedRow = m_selectedId ? m_model->rowOf(*m_selectedId) : -1;
    // A current card that went leaves the keyboard on the card that took its place (or the one
    // before, at the end), as an item view's current index does.
    const bool currentWent = m_currentRow >= first && m_currentRow <= last;
    if (currentWent)
        m_currentRow = std::min(first, int(m_contents.size()) - 1);
    else if (m_currentRow > last)
        m_currentRow -= last - first + 1;
    relayout();
    if (cardsBefore > 0)
        PAccessibleParts::partsRemoved(this, first, last);
    if (currentWent && hasFocus())
        PAccessibleParts::announceFocus(this);
}

void PFeedbackFeedView::measure(int first, int last)
{
    if (!m_model)
        return;
    // The range is clamped to the stored contents, so a reversed or out-of-range span measures
    // nothing.
    for (int row = std::max(0, first); row <= last && row < int(m_contents.size()); ++row)
        m_contents[size_t(row)] = PFeedbackCardContent::of(this, m_model->feedbackAt(row), m_model->tableLabel(row), m_style);
}

void PFeedbackFeedView::relayout()
{
    // A relayout reached while placeChildren moves the children does nothing.
    if (m_placing)
        return;
    const int width = cardWidth();
    // The full layout runs only when the width changed or the row count differs from the laid-out
    // one.
    if (width != m_laidOutWidth || m_tops.size() != m_contents.size()) {
        m_laidOutWidth = width;
        m_tops.resize(m_contents.size());
        m_heights.resize(m_contents.size());
        int top = 0;
        for (size_t row = 0; row < m_contents.size(); ++row) {
            m_tops[row] = top;
            m_heights[row] = PFeedbackCardLayout::height(m_contents[row], width, m_style);
            top += m_heights[row] + PFeedbackCardLayout::spacing;
        }
        // Example: heights 100 and 80 with spacing 8 give tops 0 and 108, and top ends at 196. The
        // cards height is 188, without a trailing spacing.
        m_cardsHeight = m_contents.empty() ? 0 : top - PFeedbackCardLayout::spacing;
    }
    m_headerHeight = headerHeight();
    // A stop for Tab while there are cards to walk.
    setFocusPolicy(cardCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
    // The range is set before placing, because setting it can clamp the scroll value that
    // placeChildren reads.
    updateScrollRange();
    placeChildren();
    viewport()->update();
    checkPaging();
}

void PFeedbackFeedView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Example: content 1000 in a 600 px viewport gives a range of 0..400. Content shorter than the
    // viewport gives 0..0.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void PFeedbackFeedView::placeChildren()
{
    m_placing = true;
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    if (m_header) {
        // Over the top of the cards' column; where it stands beside the list, the list takes no
        // click under it.
        const QRect header(viewport()->geometry().topLeft() + QPoint(0, -offset), QSize(width, m_headerHeight));
        const bool beside = m_header->parentWidget() != this;
        // A header beside the list is placed in the parent's coordinates by adding this view's
        // position.
        m_header->setGeometry(beside ? header.translated(pos()) : header);
        const QRect covered = header & rect();
        if (!beside || covered.isEmpty())
            clearMask();
        else
            setMask(QRegion(rect()).subtracted(covered));
    }
    if (m_status)
        m_status->setGeometry(0, m_headerHeight - offset, width, contentHeight() - m_headerHeight);
    m_placing = false;
}

QRect PFeedbackFeedView::cardRect(int row) const
{
    // No rectangle while a status shows or for a row outside the layout.
    if (m_status || row < 0 || row >= int(m_tops.size()))
        return {};
    return QRect(0, cardsTop() + m_tops[size_t(row)] - verticalScrollBar()->value(), cardWidth(), m_heights[size_t(row)]);
}

int PFeedbackFeedView::rowAt(const QPoint &point) const
{
    if (m_status || m_tops.empty())
        return -1;
    // y is in card coordinates, measured from the first card's top.
    const int y = point.y() + verticalScrollBar()->value() - cardsTop();
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    if (after == m_tops.begin())
        return -1;
    const int row = int(after - m_tops.begin()) - 1;
    // Example: tops 0 and 108, heights 100 and 80, y = 104 finds row 0. Since 104 is not below
    // 100, y lies in the gap and gives -1.
    return y < m_tops[size_t(row)] + m_heights[size_t(row)] && point.x() >= 0 && point.x() < cardWidth() ? row : -1;
}

int PFeedbackFeedView::cardCount() const
{
    // Between an insert and its relayout the two vectors can differ in size, so the smaller count
    // is used.
    return m_status ? 0 : int(std::min(m_tops.size(), m_contents.size()));
}

QString PFeedbackFeedView::cardSpokenText(int row) const
{
    if (!m_model || row < 0 || row >= cardCount())
        return {};
    const PFeedbackCardContent &content = m_contents.at(size_t(row));
    QStringList parts{
        PFeedbackStrings::trArgs(PFeedbackStrings::ratingOutOfFive, this, {{u"rating"_s, m_model->feedbackAt(row).rating()}})};
    for (const PFeedbackTexts::CardPill &pill : content.pills)
        parts.append(pill.label);
    if (content.tableLabel)
        parts.append(POutsideText::spoken(*content.tableLabel));
    if (!content.comment.isEmpty())
        parts.append(POutsideText::spoken(content.comment));
    parts.append(cardAge(row));
    return parts.join(u", "_s);
}

void PFeedbackFeedView::clickCard(int row)
{
    if (row < 0 || row >= cardCount())
        return;
    // The card is not scrolled to, since a click lands on a card that shows.
    setCurrentRow(row, false);
    Q_EMIT cardClicked(row);
}

void PFeedbackFeedView::setCurrentRow(int row, bool reveal)
{
    // Reveals even when the row is unchanged, so a repeated key brings the card back into sight.
    if (reveal)
        revealCard(row);
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    viewport()->update();
    if (hasFocus())
        PAccessibleParts::announceFocus(this);
}

bool PFeedbackFeedView::cardShows(int row) const
{
    return row >= 0 && row < cardCount() && cardRect(row).intersects(viewport()->rect());
}

int PFeedbackFeedView::landingRow() const
{
    const int count = cardCount();
    if (count == 0)
        return -1;
    // The current card wins over the selected one, and either counts only while it shows.
    for (const int row : {m_currentRow, m_selectedRow}) {
        if (cardShows(row))
            return row;
    }
    // The first card whose bottom lies below the viewport's top edge.
    const int top = verticalScrollBar()->value() - cardsTop();
    int row = 0;
    // The walk stops at the last card, so row is always valid.
    while (row < count - 1 && m_tops[size_t(row)] + m_heights[size_t(row)] <= top)
        ++row;
    if (cardShows(row))
        return row;
    // No card in sight (the header fills the viewport): the keyboard keeps its place, as an item
    // view's current index does.
    for (const int kept : {m_currentRow, m_selectedRow}) {
        if (kept >= 0 && kept < count)
            return kept;
    }
    // Reached only with cards but no current or selected row in range.
    return 0;
}

int PFeedbackFeedView::rowAPageFrom(int row, bool down) const
{
    const int count = cardCount();
    const int step = viewport()->height();
    // Needs a valid row. The target lies one viewport height above or below that card's top.
    const int target = m_tops[size_t(row)] + (down ? step : -step);
    // The card at that height of the column, or the last one above it.
    const auto end = m_tops.begin() + count;
    const auto after = std::upper_bound(m_tops.begin(), end, target);
    int found = after == m_tops.begin() ? 0 : int(after - m_tops.begin()) - 1;
    // A card taller than the page would leave the row unchanged, so it steps one card instead.
    // Example: viewport 600, tops 0, 700 and 1400. From 0, down targets 600, which finds row 0
    // again, so row 1 is used.
    if (found == row)
        found = std::clamp(row + (down ? 1 : -1), 0, count - 1);
    return found;
}

void PFeedbackFeedView::reveal(int top, int height)
{
    QScrollBar *bar = verticalScrollBar();
    const int shown = viewport()->height();
    // Content already showing whole does not scroll.
    if (top >= bar->value() && top + height <= bar->value() + shown)
        return;
    // The margin is half the spare height, at most revealMargin. For a 600 px viewport and a 100
    // px card, 250 is clamped down to revealMargin.
    const int margin = std::clamp((shown - height) / 2, 0, revealMargin);
    // Content taller than the viewport or above it aligns its top; content below aligns its
    // bottom. The scroll bar clamps the value to its range.
    if (height + 2 * margin > shown || top - margin < bar->value())
        bar->setValue(top - margin);
    else
        bar->setValue(top + height + margin - shown);
}

void PFeedbackFeedView::revealCard(int row)
{
    if (row >= 0 && row < cardCount())
        reveal(cardsTop() + m_tops[size_t(row)], m_heights[size_t(row)]);
}

void PFeedbackFeedView::revealFocused(QWidget *focused)
{
    // By the time the queued call runs, the focus may have moved on or the widget may be gone (the
    // QPointer reads null).
    if (!focused || !focused->hasFocus())
        return;
    if (m_header && m_header->isAncestorOf(focused))
        reveal(focused->mapTo(m_header, QPoint(0, 0)).y(), focused->height()); // the header starts the column
    else if (viewport()->isAncestorOf(focused))
        reveal(focused->mapTo(viewport(), QPoint(0, 0)).y() + verticalScrollBar()->value(), focused->height());
}

void PFeedbackFeedView::checkPaging()
{
    // Nothing is asked for while hidden, with no model, under a status, or with no rows.
    if (!isVisible() || !m_model || m_status || m_contents.empty())
        return;
    // Example: content 2000, scroll 1200, viewport 600 leaves 200, which is within 240, so more is
    // asked for.
    const int remaining = contentHeight() - (verticalScrollBar()->value() + viewport()->height());
    if (remaining <= pagingDistance)
        Q_EMIT wantsMore(false);
}

void PFeedbackFeedView::paintEvent(QPaintEvent *event)
{
    if (m_status || m_contents.empty() || !m_model)
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalScrollBar()->value();
    // Binary search on the top of the dirty area gives the first card that may reach into it.
    const int firstY = area.top() + offset - cardsTop();
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), firstY);
    size_t row = it == m_tops.begin() ? 0 : size_t(it - m_tops.begin()) - 1;
    for (; row < m_tops.size(); ++row) {
        const QRect card(0, cardsTop() + m_tops[row] - offset, cardWidth(), m_heights[row]);
        if (card.top() > area.bottom())
            break;
        // The first card found may end in the gap above the area.
        if (!card.intersects(area))
            continue;
        const FeedbackModel &feedback = m_model->feedbackAt(int(row));
        const PFeedbackCardLayout::Geometry geometry = PFeedbackCardLayout::place(m_contents[row], card, m_style);
        PFeedbackCardLayout::Marks marks;
        marks.selected = int(row) == m_selectedRow;
        marks.hovered = int(row) == m_hoveredRow;
        // The ring shows only while the list has focus and the keyboard works it.
        marks.focused = int(row) == m_currentRow && hasFocus() && m_keyboardFocus;
        PFeedbackCardLayout::paint(painter, feedback, m_contents[row], geometry, marks, cardAge(int(row)), m_style);
    }
}

void PFeedbackFeedView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width re-lays out every card.
    relayout();
}

void PFeedbackFeedView::scrollContentsBy(int, int)
{
    // The header and status move with the column. Paging then runs as in checkPaging, but is
    // flagged as coming from a scroll.
    placeChildren();
    viewport()->update();
    if (!isVisible() || !m_model || m_status || m_contents.empty())
        return;
    const int remaining = contentHeight() - (verticalScrollBar()->value() + viewport()->height());
    if (remaining <= pagingDistance)
        Q_EMIT wantsMore(true);
}

void PFeedbackFeedView::setHovered(int row)
{
    if (row == m_hoveredRow)
        return;
    // The old rectangle is taken before the row changes. For row -1 it is empty, so nothing is
    // repainted for it.
    const QRect before = cardRect(m_hoveredRow);
    m_hoveredRow = row;
    viewport()->update(before);
    viewport()->update(cardRect(row));
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PFeedbackFeedView::mouseMoveEvent(QMouseEvent *event)
{
    // Each move hit-tests the pointer, and the row under it becomes hovered.
    setHovered(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PFeedbackFeedView::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void PFeedbackFeedView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) {
            // The pointer works the list now: no ring.
            m_keyboardFocus = false;
            clickCard(row);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PFeedbackFeedView::keyPressEvent(QKeyEvent *event)
{
    const int count = cardCount();
    // With no cards, or with any modifier other than the keypad's, the base class scrolls as
    // usual.
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // -1 when there is no current card inside the list.
    const int from = m_currentRow >= 0 && m_currentRow < count ? m_currentRow : -1;
    int to = -1;
    // Up, Down, Home and End as along every row of choices; a list stops at its ends.
    PChoiceKeys::Row cards;
    cards.count = count;
    cards.current = from;
    cards.wraps = false;
    cards.arrows = Qt::Vertical;
    const std::optional<int> target = PChoiceKeys::target(*event, cards);
    // A move PChoiceKeys recognises is routed to the Key_unknown case; any other key is handled by
    // its code.
    switch (target ? int(Qt::Key_unknown) : event->key()) {
    case Qt::Key_unknown:
        to = *target;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // With no current card, the -1 leads to the landing row below.
        to = from < 0 ? from : rowAPageFrom(from, event->key() == Qt::Key_PageDown);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a current card, Enter or Space only lands on a card and does not open one.
        if (from >= 0) {
            m_keyboardFocus = true;
            clickCard(from);
            return;
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    m_keyboardFocus = true;
    // Without a current card (the list took the focus by a click beside the cards) a key first
    // lands where Tab would have.
    setCurrentRow(from < 0 ? landingRow() : std::clamp(to, 0, count - 1), true);
    // setCurrentRow repaints only on a change, but the ring may have just turned on.
    viewport()->update();
}

void PFeedbackFeedView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::MouseFocusReason) {
        m_keyboardFocus = false;
    } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        m_keyboardFocus = true;
        m_currentRow = landingRow();
        revealCard(m_currentRow);
    }
    viewport()->update();
    // Assistive technology hears of the list's focus first; its current card is the focus.
    PAccessibleParts::announceFocus(this);
}

void PFeedbackFeedView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_keyboardFocus = false;
    viewport()->update();
}

bool PFeedbackFeedView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::LayoutRequest) {
        // The header's layout settles first; its new height is known afterwards.
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    }
    if (watched == m_header && event->type() == QEvent::Wheel) {
        // The header scrolls with the cards: the wheel over it scrolls them.
        wheelEvent(static_cast<QWheelEvent *>(event));
        // The wheel event is consumed so the header does not handle it too.
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool PFeedbackFeedView::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

void PFeedbackFeedView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    // Texts, colours, style and fonts feed the measures, so every card is measured again.
    case QEvent::LanguageChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        restyle();
        break;
    default:
        break;
    }
}

void PFeedbackFeedView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Paging checks need the view visible, so this runs them again once it shows.
    relayout();
}

void PFeedbackFeedView::moveEvent(QMoveEvent *event)
{
    QAbstractScrollArea::moveEvent(event);
    // A header beside the list is placed from this view's position, so a move places it again.
    placeChildren();
}
