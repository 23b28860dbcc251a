#pragma once

#include "app/features/qr_codes/domain/table_model.h"
#include "app/features/qr_codes/ui/table_qr_card.h"

#include <QList>
#include <QMap>
#include <QUrl>
#include <QWidget>

// The tables as a grid of cards. Its width decides the columns (4 from 1380 pixels, 3 from 1120,
// 2 from 560, else 1) and the preview size, (width - 16 × (columns - 1)) / columns - 68 clamped to
// 120..220; cards are that size + 132 high with 16 pixels between them in both directions.
//
// Only the cards of the rows in view (and one row either side) exist: a list of any length costs
// a constant number of widgets, and cards that scroll out are reused for the rows scrolling in.
//
// When the tables change under the card the keyboard is on (its table deleted), the keyboard goes
// to the card of the same table where it is still listed, else to the card now in its place (the
// next table, else the one before), at the first control of the card: never out of the grid.
class PTableQrGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int gap = 16;

    explicit PTableQrGrid(QWidget *parent = nullptr);

    void setTables(const QList<TableModel> &tables, const QUrl &guestFeedbackBase);
    const QList<TableModel> &tables() const { return m_tables; }
    // The part of the grid that is in view, in its own coordinates.
    void setVisibleArea(const QRect &area);

    static int columnsFor(int width);
    static int qrSizeFor(int width);
    int columns() const { return columnsFor(width()); }
    int qrSize() const { return qrSizeFor(width()); }
    // Where card `index` sits.
    QRect cellRect(int index) const;
    // The cards that exist now, by table index.
    QMap<int, PTableQrCard *> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void actionChosen(const TableModel &table, PQrTableAction action);
    void deleteRequested(const TableModel &table);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOutCards();
    // Keeps the keyboard on the grid after the tables changed under the card at `index` that had
    // it (showing the table `tableId`).
    void keepFocus(int index, const QString &tableId);

    QList<TableModel> m_tables;
    QUrl m_guestFeedbackBase;
    QRect m_visibleArea;
    QMap<int, PTableQrCard *> m_cards;
    QList<PTableQrCard *> m_spare;
};
