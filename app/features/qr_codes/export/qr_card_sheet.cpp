/*
 * Arranges QR cards on A4 pages measured in points and paints them page by page, with all copies
 * of a card placed next to one another. A card comes either as a finished image or from a
 * preparer, run inline or on a thread pool with lookahead. Prepared cards are cached by index and
 * released once their last copy is painted. parts splits a pooled sheet into runs of pages that
 * start at card boundaries, and both paths draw through paintCards.
 */
#include "app/features/qr_codes/export/qr_card_sheet.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// 72 points per inch over 25.4 mm per inch, so 10 mm is about 28.35 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;

double mmToPt(double mm)
{
    return mm * kPointsPerMm;
}

// An image fitted into the area, centred, its aspect ratio kept.
void drawFitted(QPainter &painter, const QRectF &area, const QImage &image)
{
    if (image.isNull() || area.isEmpty())
        return;
    // A 200×100 image in a 100×100 area becomes 100×50, centred vertically.
    const QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    painter.drawImage(target, image);
}

} // namespace

PQrCardSheet::PQrCardSheet(int count, int copies, const PQrRenderedCard &card, bool showClassicBorder,
                           CardRenderer renderer, QThreadPool *pool)
    : PQrCardSheet(count, copies, card, showClassicBorder,
                   CardPreparer([renderer = std::move(renderer)](int index) -> CardArt {
                       // The renderer runs when the preparer is called for an index, and its image
                       // is captured by value in the returned art.
                       return [image = renderer(index)](QPainter &painter, const QRectF &area) {
                           drawFitted(painter, area, image);
                       };
                   }),
                   pool)
{
}

PQrCardSheet::PQrCardSheet(int count, int copies, const PQrRenderedCard &card, bool showClassicBorder,
                           CardPreparer preparer, QThreadPool *pool)
    : m_count(std::max(count, 0))
    , m_preparer(std::move(preparer))
    , m_pool(pool)
    , m_showClassicBorder(showClassicBorder)
{
    // With a preparer, every card takes the measures of this one card. Its image is dropped and
    // only the sizes are kept.
    PQrRenderedCard size = card;
    size.image = QImage();
    m_cards.append(size);
    layOut(copies);
}

PQrCardSheet::PQrCardSheet(QList<PQrRenderedCard> cards, int copies, bool showClassicBorder)
    : m_cards(std::move(cards))
    , m_count(int(m_cards.size()))
    , m_showClassicBorder(showClassicBorder)
{
    layOut(copies);
}

PQrCardSheet::~PQrCardSheet()
{
    // Renders still running finish on their own: they hold copies of what they need.
}

void PQrCardSheet::layOut(int copies)
{
    // A copies value below 1 still places each card once. Two cards with three copies give the
    // order 0,0,0,1,1,1.
    copies = std::max(copies, 1);
    m_order.reserve(qsizetype(m_count) * copies);
    for (int card = 0; card < m_count; ++card) {
        for (int copy = 0; copy < copies; ++copy)
            m_order.append(card);
    }

    double maxWidth = 0;
    double maxHeight = 0;
    for (int card = 0; card < m_count; ++card) {
        // The grid uses the largest box, so every card fits in any cell.
        const QSizeF box = boxSizePt(cardInfo(card));
        maxWidth = std::max(maxWidth, box.width());
        maxHeight = std::max(maxHeight, box.height());
    }
    const double margin = mmToPt(marginMm);
    const double gap = mmToPt(gapMm);
    const auto fitting = [](double room, double size) {
        const double count = std::floor(room / size);
        // Adding one gap to both the room and the size counts n boxes with n - 1 gaps between
        // them. A room of 500 pt, a gap of 10 and a box of 100 give floor(510 / 110) = 4. A
        // non-finite count or one below 1 gives 1, and counts are capped at 1000.
        return std::isfinite(count) && count >= 1 ? int(std::min(count, 1000.0)) : 1;
    };
    m_columns = fitting(pageWidthPt - 2 * margin + gap, maxWidth + gap);
    m_rows = fitting(pageHeightPt - 2 * margin + gap, maxHeight + gap);
    m_perPage = std::max(1, m_columns * m_rows);
    // Cards of this page and the next, and enough to keep every worker busy.
    const int threads = m_pool ? std::max(m_pool->maxThreadCount(), 1) : 1;
    m_lookahead = std::max(2 * m_perPage, 2 * threads);
}

const PQrRenderedCard &PQrCardSheet::cardInfo(int index) const
{
    // With a preparer only one measure exists, at index 0, and it stands for every card.
    return m_preparer ? m_cards.first() : m_cards.at(index);
}

QSizeF PQrCardSheet::boxSizePt(const PQrRenderedCard &card)
{
    const double inset = card.designed ? 0.0 : mmToPt(classicInsetMm);
    return {mmToPt(card.widthMm) + 2 * inset, mmToPt(card.heightMm) + 2 * inset};
}

int PQrCardSheet::pageCount() const
{
    // Rounds the division up: 7 places at 4 per page give 2 pages, and no places give 0.
    return int((m_order.size() + m_perPage - 1) / m_perPage);
}

QPageLayout PQrCardSheet::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

QList<QRectF> PQrCardSheet::boxesOnPage(int page) const
{
    QList<QRectF> boxes;
    if (page < 0 || page >= pageCount())
        return boxes;
    const double margin = mmToPt(marginMm);
    const double gap = mmToPt(gapMm);
    const double right = pageWidthPt - margin;
    const int first = page * m_perPage;
    const int last = std::min(int(m_order.size()), first + m_perPage);

    // A wrap: boxes left to right, a new row when the next box does not fit; rows as high as
    // their highest box, boxes at the top of their row.
    double x = margin;
    double y = margin;
    double rowHeight = 0;
    for (int place = first; place < last; ++place) {
        const QSizeF size = boxSizePt(cardInfo(m_order.at(place)));
        // The first box of a row is always placed, even when it is too wide. The 1e-6 absorbs
        // floating-point rounding at the right edge.
        if (x > margin && x + size.width() > right + 1e-6) {
            x = margin;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        boxes.append(QRectF(QPointF(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return boxes;
}

PQrCardSheet::CardArt PQrCardSheet::artOf(int index) const
{
    if (!m_preparer) {
        // Image cards need no cache, because the art already holds its image.
        return [image = m_cards.at(index).image](QPainter &painter, const QRectF &area) {
            drawFitted(painter, area, image);
        };
    }
    if (!m_pool) {
        // Without a pool, each card is prepared on the calling thread once and cached until it is
        // released.
        auto found = m_inline.find(index);
        if (found == m_inline.end())
            found = m_inline.emplace(index, m_preparer(index)).first;
        return found->second;
    }
    // Starts jobs for this card and up to m_lookahead - 1 following cards not yet pending, so
    // later cards render while this one is painted.
    const int end = std::min(m_count, index + m_lookahead);
    for (int card = index; card < end; ++card) {
        if (m_pending.count(card))
            continue;
        CardPreparer preparer = m_preparer;
        // Exceptions are caught in the worker and rethrown on the painting thread when the result
        // is collected.
        m_pending.emplace(card, QtConcurrent::run(m_pool, [preparer, card]() {
                              Prepared prepared;
                              try {
                                  prepared.art = preparer(card);
                              } catch (...) {
                                  prepared.error = std::current_exception();
                              }
                              return prepared;
                          }));
    }
    // Blocks until this card is ready. The loop above always queued index if it was not already
    // pending.
    QFuture<Prepared> &future = m_pending.at(index);
    future.waitForFinished();
    const Prepared prepared = future.result();
    if (prepared.error)
        std::rethrow_exception(prepared.error);
    return prepared.art;
}

void PQrCardSheet::releaseBefore(int index) const
{
    // Both caches are ordered by index, so erasing up to lower_bound drops every card below index.
    m_pending.erase(m_pending.begin(), m_pending.lower_bound(index));
    m_inline.erase(m_inline.begin(), m_inline.lower_bound(index));
}

// Pages first..first + count - 1 of a sheet, painted on their own: the cards are prepared on the
// thread that paints the part and let go once their last copy is on a page.
class PQrCardSheet::Part : public PPagedDocument
{
public:
    Part(const PQrCardSheet &sheet, int first, int count)
        : m_sheet(sheet)
        , m_first(first)
        , m_count(count)
    {
    }

    int pageCount() const override { return m_count; }
    QPageLayout pageLayout() const override { return m_sheet.pageLayout(); }

    // Each part keeps its own cache and calls the preparer directly on the thread painting it. The
    // sheet's pool and lookahead are not used.
    void paintPage(QPainter &painter, int page) const override
    {
        const int sheetPage = m_first + page;
        m_sheet.paintCards(painter, sheetPage, [this](int index) {
            auto found = m_cards.find(index);
            if (found == m_cards.end())
                found = m_cards.emplace(index, m_sheet.m_preparer(index)).first;
            return found->second;
        });
        // Keeps only the cards that still have copies on a later page.
        m_cards.erase(m_cards.begin(), m_cards.lower_bound(m_sheet.firstCardAfter(sheetPage)));
    }

private:
    const PQrCardSheet &m_sheet;
    int m_first;
    int m_count;
    mutable std::map<int, CardArt> m_cards;
};

QList<std::shared_ptr<const PPagedDocument>> PQrCardSheet::parts() const
{
    QList<std::shared_ptr<const PPagedDocument>> parts;
    const int pages = pageCount();
    // Only a pooled sheet with a preparer and at least two pages is split. An empty list means the
    // sheet is painted as one document.
    if (!m_preparer || !m_pool || pages < 2)
        return parts;
    // Twice as many parts as threads keeps them all busy when parts take unequal times; a part is
    // a PDF of its own (fonts included), so it holds at least two pages.
    const int wanted = std::clamp(2 * std::max(m_pool->maxThreadCount(), 1), 1, std::max(pages / 2, 1));
    const double length = double(pages) / wanted;
    int first = 0;
    for (int page = 1; page < pages; ++page) {
        const int place = page * m_perPage;
        const bool cardStarts = m_order.at(place) != m_order.at(place - 1);
        // A cut is made only at a page whose first place starts a new card, and only once the
        // running page target is reached. All copies of a card stay in one part, so no card is
        // prepared twice.
        if (cardStarts && page >= std::lround((parts.size() + 1) * length)) {
            parts.append(std::make_shared<const Part>(*this, first, page - first));
            first = page;
        }
    }
    // When no cut point qualifies, the sheet is not split.
    if (parts.isEmpty())
        return parts;
    parts.append(std::make_shared<const Part>(*this, first, pages - first));
    return parts;
}

int PQrCardSheet::firstCardAfter(int page) const
{
    const qsizetype next = qsizetype(page + 1) * m_perPage;
    // Gives the card at the first place after this page. After the last page this is m_count,
    // which releases every card.
    return next < m_order.size() ? m_order.at(next) : m_count;
}

void PQrCardSheet::paintPage(QPainter &painter, int page) const
{
    paintCards(painter, page, [this](int index) { return artOf(index); });
    // Cards whose copies all sit on this page or before are done with.
    releaseBefore(firstCardAfter(page));
}

void PQrCardSheet::paintCards(QPainter &painter, int page, const std::function<CardArt(int index)> &artOf) const
{
    const QList<QRectF> boxes = boxesOnPage(page);
    const int first = page * m_perPage;
    for (int i = 0; i < boxes.size(); ++i) {
        const int index = m_order.at(first + i);
        const PQrRenderedCard &card = cardInfo(index);
        const CardArt art = artOf(index);
        const QRectF box = boxes.at(i);
        // Classic cards are inset by classicInsetMm inside their box; designed cards fill it.
        const double inset = card.designed ? 0.0 : mmToPt(classicInsetMm);
        const QRectF area = box.adjusted(inset, inset, -inset, -inset);
        // Empty art or an empty area draws nothing, but the classic border below is still drawn.
        if (art && !area.isEmpty()) {
            painter.save();
            art(painter, area);
            painter.restore();
        }
        if (m_showClassicBorder && !card.designed) {
            const double half = borderWidthPt / 2;
            QPen pen(QColor::fromRgbF(0.6196f, 0.6196f, 0.6196f), borderWidthPt);
            painter.save();
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const double radius = mmToPt(borderRadiusMm);
            // Insetting by half the pen keeps the stroke inside the box, and reducing the radius
            // by the same half keeps its outer edge on the given radius.
            painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
            painter.restore();
        }
    }
}
