#include "app/features/qr_codes/ui/table_qr_grid.h"

#include "platform/widgets/reading_order.h"

#include <QResizeEvent>

#include <algorithm>

PTableQrGrid::PTableQrGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tableQrGrid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PTableQrGrid::columnsFor(int width)
{
    if (width >= 1380)
        return 4;
    if (width >= 1120)
        return 3;
    if (width >= 560)
        return 2;
    return 1;
}

int PTableQrGrid::qrSizeFor(int width)
{
    const int columns = columnsFor(width);
    const int size = (width - gap * (columns - 1)) / columns - 68;
    return std::clamp(size, 120, 220);
}

int PTableQrGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    const int rows = int((m_tables.size() + columns - 1) / columns);
    if (rows == 0)
        return 0;
    return rows * (qrSizeFor(width) + PTableQrCard::extraHeight) + (rows - 1) * gap;
}

QSize PTableQrGrid::sizeHint() const
{
    return {560, heightForWidth(std::max(width(), 1))};
}

QRect PTableQrGrid::cellRect(int index) const
{
    const int columns = this->columns();
    const int cellWidth = (width() - gap * (columns - 1)) / columns;
    const int cellHeight = qrSize() + PTableQrCard::extraHeight;
    const int row = index / columns;
    const int column = index % columns;
    return QRect(column * (cellWidth + gap), row * (cellHeight + gap), cellWidth, cellHeight);
}

void PTableQrGrid::setTables(const QList<TableModel> &tables, const QUrl &guestFeedbackBase)
{
    if (tables == m_tables && guestFeedbackBase == m_guestFeedbackBase)
        return;
    // The card the keyboard is on, and its table.
    int focusedIndex = -1;
    QString focusedId;
    const QWidget *focused = window()->focusWidget();
    for (auto it = m_cards.cbegin(); it != m_cards.cend() && focused; ++it) {
        if (it.value()->isAncestorOf(focused) && it.key() < m_tables.size()) {
            focusedIndex = it.key();
            focusedId = m_tables.at(it.key()).id();
        }
    }
    // A card about to go with the keyboard on it (the last table's, which has gone) would hand
    // it to the window's next control as it hides: the card before it takes it first.
    if (focusedIndex >= int(tables.size()) && !tables.isEmpty()) {
        if (PTableQrCard *before = m_cards.value(int(tables.size()) - 1)) {
            if (QWidget *stop = PReadingOrder::landing(before))
                PReadingOrder::focus(stop, false);
        }
    }
    const bool heightChanged = tables.size() != m_tables.size();
    m_tables = tables;
    m_guestFeedbackBase = guestFeedbackBase;
    if (heightChanged)
        updateGeometry();
    layOutCards();
    if (focusedIndex >= 0)
        keepFocus(focusedIndex, focusedId);
}

void PTableQrGrid::keepFocus(int index, const QString &tableId)
{
    if (m_tables.isEmpty())
        return;
    // The same table where it is still listed; else the one now in its place (the next), else
    // the one before, the last.
    int target = -1;
    for (int i = 0; i < m_tables.size() && target < 0; ++i) {
        if (m_tables.at(i).id() == tableId)
            target = i;
    }
    if (target < 0)
        target = std::min(index, int(m_tables.size()) - 1);
    PTableQrCard *card = m_cards.value(target);
    if (!card)
        return;
    // Still on the card of its table: it stays where it is.
    if (m_tables.at(target).id() == tableId && card->isAncestorOf(window()->focusWidget()))
        return;
    // Another table's card (or a card reused for it): the keyboard goes to where reading the card
    // starts, so that a screen reader hears which table it is on now.
    if (QWidget *stop = PReadingOrder::landing(card))
        PReadingOrder::focus(stop, true);
}

void PTableQrGrid::setVisibleArea(const QRect &area)
{
    if (area == m_visibleArea)
        return;
    m_visibleArea = area;
    layOutCards();
}

void PTableQrGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width())
        updateGeometry();
    layOutCards();
}

void PTableQrGrid::layOutCards()
{
    const int columns = this->columns();
    const int cellHeight = qrSize() + PTableQrCard::extraHeight + gap;
    // The rows in view and one either side; all of a short grid before it has been shown.
    const QRect area = m_visibleArea.isValid() ? m_visibleArea : QRect(0, 0, width(), 2 * cellHeight);
    const int firstRow = std::max(area.top() / cellHeight - 1, 0);
    const int lastRow = area.bottom() / cellHeight + 1;
    const int first = std::min(int(m_tables.size()), firstRow * columns);
    const int end = std::min(int(m_tables.size()), (lastRow + 1) * columns);

    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it.key() < first || it.key() >= end) {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const int qr = qrSize();
    for (int index = first; index < end; ++index) {
        PTableQrCard *card = m_cards.value(index);
        if (!card) {
            if (!m_spare.isEmpty()) {
                card = m_spare.takeLast();
            } else {
                card = new PTableQrCard(this);
                connect(card, &PTableQrCard::actionChosen, this, &PTableQrGrid::actionChosen);
                connect(card, &PTableQrCard::deleteRequested, this, &PTableQrGrid::deleteRequested);
            }
            m_cards.insert(index, card);
        }
        card->setTable(m_tables.at(index), m_guestFeedbackBase, qr);
        card->setGeometry(cellRect(index));
        card->show();
    }
}
