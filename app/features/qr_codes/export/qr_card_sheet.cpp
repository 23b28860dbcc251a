#include "app/features/qr_codes/export/qr_card_sheet.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

double mmToPt(double mm)
{
    return mm * kPointsPerMm;
}

} // namespace

PQrCardSheet::PQrCardSheet(int count, int copies, const PQrRenderedCard &card, bool showClassicBorder,
                           CardRenderer renderer, QThreadPool *pool)
    : m_count(std::max(count, 0))
    , m_renderer(std::move(renderer))
    , m_pool(pool)
    , m_showClassicBorder(showClassicBorder)
{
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
    copies = std::max(copies, 1);
    m_order.reserve(qsizetype(m_count) * copies);
    for (int card = 0; card < m_count; ++card) {
        for (int copy = 0; copy < copies; ++copy)
            m_order.append(card);
    }

    double maxWidth = 0;
    double maxHeight = 0;
    for (int card = 0; card < m_count; ++card) {
        const QSizeF box = boxSizePt(cardInfo(card));
        maxWidth = std::max(maxWidth, box.width());
        maxHeight = std::max(maxHeight, box.height());
    }
    const double margin = mmToPt(marginMm);
    const double gap = mmToPt(gapMm);
    const auto fitting = [](double room, double size) {
        const double count = std::floor(room / size);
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
    return m_renderer ? m_cards.first() : m_cards.at(index);
}

QSizeF PQrCardSheet::boxSizePt(const PQrRenderedCard &card)
{
    const double inset = card.designed ? 0.0 : mmToPt(classicInsetMm);
    return {mmToPt(card.widthMm) + 2 * inset, mmToPt(card.heightMm) + 2 * inset};
}

int PQrCardSheet::pageCount() const
{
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

QImage PQrCardSheet::imageOf(int index) const
{
    if (!m_renderer)
        return m_cards.at(index).image;
    if (!m_pool) {
        auto found = m_inline.find(index);
        if (found == m_inline.end())
            found = m_inline.emplace(index, m_renderer(index)).first;
        return found->second;
    }
    const int end = std::min(m_count, index + m_lookahead);
    for (int card = index; card < end; ++card) {
        if (m_pending.count(card))
            continue;
        CardRenderer renderer = m_renderer;
        m_pending.emplace(card, QtConcurrent::run(m_pool, [renderer, card]() {
                              Rendered rendered;
                              try {
                                  rendered.image = renderer(card);
                              } catch (...) {
                                  rendered.error = std::current_exception();
                              }
                              return rendered;
                          }));
    }
    QFuture<Rendered> &future = m_pending.at(index);
    future.waitForFinished();
    const Rendered rendered = future.result();
    if (rendered.error)
        std::rethrow_exception(rendered.error);
    return rendered.image;
}

void PQrCardSheet::releaseBefore(int index) const
{
    m_pending.erase(m_pending.begin(), m_pending.lower_bound(index));
    m_inline.erase(m_inline.begin(), m_inline.lower_bound(index));
}

void PQrCardSheet::paintPage(QPainter &painter, int page) const
{
    const QList<QRectF> boxes = boxesOnPage(page);
    const int first = page * m_perPage;
    for (int i = 0; i < boxes.size(); ++i) {
        const int index = m_order.at(first + i);
        const PQrRenderedCard &card = cardInfo(index);
        const QImage image = imageOf(index);
        const QRectF box = boxes.at(i);
        const double inset = card.designed ? 0.0 : mmToPt(classicInsetMm);
        const QRectF area = box.adjusted(inset, inset, -inset, -inset);
        if (!image.isNull() && !area.isEmpty()) {
            const QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
            const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.drawImage(target, image);
        }
        if (m_showClassicBorder && !card.designed) {
            const double half = borderWidthPt / 2;
            QPen pen(QColor::fromRgbF(0.6196f, 0.6196f, 0.6196f), borderWidthPt);
            painter.save();
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const double radius = mmToPt(borderRadiusMm);
            painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
            painter.restore();
        }
    }
    // Cards whose copies all sit on this page or before are done with.
    const int next = first + int(boxes.size());
    if (next < m_order.size())
        releaseBefore(m_order.at(next));
    else
        releaseBefore(m_count);
}
