#include "app/features/feedback/ui/feedback_feed_view.h"

#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/outside_text.h"
#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/accessible_parts.h"

#include <QAccessible>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The cards as items of one list, after the view's own widgets (the header, the status).
class FeedbackFeedViewAccessible : public PAccessibleParts
{
public:
    explicit FeedbackFeedViewAccessible(PFeedbackFeedView *view)
        : PAccessibleParts(view, QAccessible::List, QAccessible::ListItem)
    {
    }

    int partCount() const override { return view()->cardCount(); }
    QString partName(int index) const override { return view()->cardSpokenText(index); }
    QRect partRect(int index) const override
    {
        return view()->cardRect(index).translated(view()->viewport()->geometry().topLeft());
    }
    bool isPartCurrent(int index) const override { return index == view()->selectedRow(); }
    void pressPart(int index) override { view()->clickCard(index); }

private:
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
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkPaging(); });
    m_style = PFeedbackCardStyle::of(this);
}

void PFeedbackFeedView::setModel(PFeedbackListModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { reset(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            measure(from.row(), to.row());
            m_laidOutWidth = -1;
            relayout();
        });
    }
    reset();
}

void PFeedbackFeedView::setHeader(QWidget *header)
{
    if (m_header == header)
        return;
    delete m_header;
    m_header = header;
    if (header) {
        header->setParent(viewport());
        header->installEventFilter(this);
        header->show();
    }
    relayout();
}

void PFeedbackFeedView::setStatus(QWidget *status)
{
    if (m_status == status)
        return;
    if (m_status) {
        m_status->hide();
        m_status->deleteLater();
    }
    m_status = status;
    m_statusReach = status ? std::max(0, verticalScrollBar()->value()) : 0;
    if (status) {
        status->setParent(viewport());
        status->show();
    }
    relayout();
}

void PFeedbackFeedView::setSelectedId(const std::optional<QString> &id)
{
    m_selectedId = id;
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
    return PFeedbackTexts::relativeAge(this, m_model->feedbackAt(row).createdAt(), m_clock());
}

void PFeedbackFeedView::setClock(std::function<PUtcTimestamp()> clock)
{
    m_clock = std::move(clock);
    viewport()->update();
}

void PFeedbackFeedView::restyle()
{
    m_style = PFeedbackCardStyle::of(this);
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
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(viewport()->width()) : m_header->sizeHint().height();
}

int PFeedbackFeedView::cardsTop() const
{
    return m_headerHeight;
}

int PFeedbackFeedView::contentHeight() const
{
    if (m_status) {
        const int statusHeight = m_status->hasHeightForWidth() ? m_status->heightForWidth(viewport()->width())
                                                               : m_status->minimumSizeHint().height();
        return m_headerHeight + std::max(statusHeight, viewport()->height() - m_headerHeight + std::min(m_statusReach, m_headerHeight));
    }
    if (m_contents.empty())
        return m_headerHeight;
    return m_headerHeight + m_cardsHeight + bottomGap;
}

void PFeedbackFeedView::reset()
{
    m_contents.clear();
    m_tops.clear();
    m_heights.clear();
    m_hoveredRow = -1;
    const int rows = m_model ? m_model->rowCount() : 0;
    m_contents.resize(size_t(rows));
    measure(0, rows - 1);
    m_laidOutWidth = -1;
    m_selectedRow = (m_selectedId && m_model) ? m_model->rowOf(*m_selectedId) : -1;
    relayout();
}

void PFeedbackFeedView::rowsInserted(int first, int last)
{
    m_contents.insert(m_contents.begin() + first, size_t(last - first + 1), PFeedbackCardContent());
    measure(first, last);
    if (first == int(m_tops.size()) && m_laidOutWidth == cardWidth()) {
        // Appended rows: only they are laid out.
        for (int row = first; row <= last; ++row) {
            const int height = PFeedbackCardLayout::height(m_contents[size_t(row)], m_laidOutWidth, m_style);
            const int top = row == 0 ? 0 : m_tops.back() + m_heights.back() + PFeedbackCardLayout::spacing;
            m_tops.push_back(top);
            m_heights.push_back(height);
        }
        m_cardsHeight = m_tops.empty() ? 0 : m_tops.back() + m_heights.back();
    } else {
        m_laidOutWidth = -1;
    }
    if (m_selectedId && m_selectedRow < 0)
        m_selectedRow = m_model->rowOf(*m_selectedId);
    relayout();
}

void PFeedbackFeedView::measure(int first, int last)
{
    if (!m_model)
        return;
    for (int row = std::max(0, first); row <= last && row < int(m_contents.size()); ++row)
        m_contents[size_t(row)] = PFeedbackCardContent::of(this, m_model->feedbackAt(row), m_model->tableLabel(row), m_style);
}

void PFeedbackFeedView::relayout()
{
    if (m_placing)
        return;
    const int width = cardWidth();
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
        m_cardsHeight = m_contents.empty() ? 0 : top - PFeedbackCardLayout::spacing;
    }
    m_headerHeight = headerHeight();
    updateScrollRange();
    placeChildren();
    viewport()->update();
    checkPaging();
}

void PFeedbackFeedView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void PFeedbackFeedView::placeChildren()
{
    m_placing = true;
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    if (m_header)
        m_header->setGeometry(0, -offset, width, m_headerHeight);
    if (m_status)
        m_status->setGeometry(0, m_headerHeight - offset, width, contentHeight() - m_headerHeight);
    m_placing = false;
}

QRect PFeedbackFeedView::cardRect(int row) const
{
    if (m_status || row < 0 || row >= int(m_tops.size()))
        return {};
    return QRect(0, cardsTop() + m_tops[size_t(row)] - verticalScrollBar()->value(), cardWidth(), m_heights[size_t(row)]);
}

int PFeedbackFeedView::rowAt(const QPoint &point) const
{
    if (m_status || m_tops.empty())
        return -1;
    const int y = point.y() + verticalScrollBar()->value() - cardsTop();
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    if (after == m_tops.begin())
        return -1;
    const int row = int(after - m_tops.begin()) - 1;
    return y < m_tops[size_t(row)] + m_heights[size_t(row)] && point.x() >= 0 && point.x() < cardWidth() ? row : -1;
}

int PFeedbackFeedView::cardCount() const
{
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
    if (row >= 0 && row < cardCount())
        Q_EMIT cardClicked(row);
}

void PFeedbackFeedView::checkPaging()
{
    if (!isVisible() || !m_model || m_status || m_contents.empty())
        return;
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
    const int firstY = area.top() + offset - cardsTop();
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), firstY);
    size_t row = it == m_tops.begin() ? 0 : size_t(it - m_tops.begin()) - 1;
    for (; row < m_tops.size(); ++row) {
        const QRect card(0, cardsTop() + m_tops[row] - offset, cardWidth(), m_heights[row]);
        if (card.top() > area.bottom())
            break;
        if (!card.intersects(area))
            continue;
        const FeedbackModel &feedback = m_model->feedbackAt(int(row));
        const PFeedbackCardLayout::Geometry geometry = PFeedbackCardLayout::place(m_contents[row], card, m_style);
        PFeedbackCardLayout::paint(painter, feedback, m_contents[row], geometry, int(row) == m_selectedRow,
                                   int(row) == m_hoveredRow, cardAge(int(row)), m_style);
    }
}

void PFeedbackFeedView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PFeedbackFeedView::scrollContentsBy(int, int)
{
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
    const QRect before = cardRect(m_hoveredRow);
    m_hoveredRow = row;
    viewport()->update(before);
    viewport()->update(cardRect(row));
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PFeedbackFeedView::mouseMoveEvent(QMouseEvent *event)
{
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
            clickCard(row);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

bool PFeedbackFeedView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::LayoutRequest) {
        // The header's layout settles first; its new height is known afterwards.
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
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
    relayout();
}
