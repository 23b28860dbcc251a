#pragma once

#include "platform/plugins/paged_document.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <map>

class QThreadPool;

// One card as the renderer made it: its image at the export's resolution and its size on paper.
struct PQrRenderedCard
{
    QImage image;
    double widthMm = 0;
    double heightMm = 0;
    bool designed = false; // a designed card carries its own border; a classic one gets an inset
};

// A4 sheets of cards, for the PDF writer and the printer alike: every card `copies` times in a
// row, laid out left to right and top to bottom within 14 mm margins with 8 mm between cards.
// A classic card sits 5 mm inside its box (with a thin grey rounded border when asked for); a
// designed card fills its box. A card's image is drawn for all its copies, so the PDF embeds it
// once.
//
// Cards are prepared while the pages are painted, on a thread pool a page or two ahead of the
// painter, and let go once their last copy is on a page: memory stays bounded however many cards
// there are. Without a pool they are prepared on the painting thread. With a pool the sheets also
// split into parts that are written side by side (PPagedDocuments::toPdf): runs of pages cut only
// where a card's copies begin, so every card is still prepared once and its image embedded once.
//
// A prepared card is either an image or art that the painting thread draws into the card's area
// itself. The PDF writer compresses every image and page on the thread that paints it, so art that
// draws shapes and texts as such leaves it far less to do.
class PQrCardSheet : public PPagedDocument
{
public:
    static constexpr double pageWidthPt = 595.275590551181;
    static constexpr double pageHeightPt = 841.8897637795275;
    static constexpr double marginMm = 14;
    static constexpr double gapMm = 8;
    static constexpr double classicInsetMm = 5;
    static constexpr double borderRadiusMm = 2;
    static constexpr double borderWidthPt = 0.7;

    // Draws card `index` (0-based, in card order); must be safe to call from any thread.
    using CardRenderer = std::function<QImage(int index)>;
    // Draws a prepared card into its area on the page (points), on the painting thread. The images
    // it draws should be made by the preparation, so copies of a card share them.
    using CardArt = std::function<void(QPainter &painter, const QRectF &area)>;
    // Prepares card `index`; must be safe to call from any thread.
    using CardPreparer = std::function<CardArt(int index)>;

    // `count` cards of one size (`card` without its image), drawn by `renderer` on `pool` (nullptr:
    // on the painting thread).
    PQrCardSheet(int count, int copies, const PQrRenderedCard &card, bool showClassicBorder, CardRenderer renderer,
                 QThreadPool *pool);
    // `count` cards of one size prepared by `preparer` on `pool` (nullptr: on the painting thread)
    // and drawn by their art.
    PQrCardSheet(int count, int copies, const PQrRenderedCard &card, bool showClassicBorder, CardPreparer preparer,
                 QThreadPool *pool);
    // Cards that are already rendered.
    PQrCardSheet(QList<PQrRenderedCard> cards, int copies, bool showClassicBorder);
    ~PQrCardSheet() override;

    int pageCount() const override;
    QPageLayout pageLayout() const override;
    void paintPage(QPainter &painter, int page) const override;
    QList<std::shared_ptr<const PPagedDocument>> parts() const override;
    QThreadPool *partsPool() const override { return m_pool; }

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int cardsPerPage() const { return m_perPage; }
    // Places on all pages, copies counted.
    int placeCount() const { return int(m_order.size()); }
    // Which card each place shows, in page order.
    const QList<int> &order() const { return m_order; }

    // The size of a card's box in points.
    static QSizeF boxSizePt(const PQrRenderedCard &card);
    // The boxes of one page, in points from the page's top-left corner, in place order.
    QList<QRectF> boxesOnPage(int page) const;

private:
    class Part;

    struct Prepared
    {
        CardArt art;
        std::exception_ptr error;
    };

    void layOut(int copies);
    const PQrRenderedCard &cardInfo(int index) const;
    // Starts preparing the cards from `index` up to the lookahead; waits for and returns `index`.
    CardArt artOf(int index) const;
    void releaseBefore(int index) const;
    // Draws the cards of the page with their art.
    void paintCards(QPainter &painter, int page, const std::function<CardArt(int index)> &artOf) const;
    // The first card shown after the page (m_count after the last one).
    int firstCardAfter(int page) const;

    QList<PQrRenderedCard> m_cards; // rendered cards, or one entry giving the size of all
    int m_count = 0;
    CardPreparer m_preparer;
    QThreadPool *m_pool = nullptr;
    QList<int> m_order;
    bool m_showClassicBorder = false;
    int m_columns = 1;
    int m_rows = 1;
    int m_perPage = 1;
    int m_lookahead = 1;

    // Painting-thread state: cards being rendered or waiting to be drawn.
    mutable std::map<int, QFuture<Prepared>> m_pending;
    mutable std::map<int, CardArt> m_inline;
};
