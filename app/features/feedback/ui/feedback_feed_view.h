#pragma once

#include "app/features/feedback/ui/feedback_card_layout.h"
#include "platform/time/utc_timestamp.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class PFeedbackListModel;

// The feed's one scrollable column: a header widget at the top that scrolls with the content (it
// stands beside the list, see setHeader), then either a status widget (spinner, error, empty card) filling the rest of the viewport, or
// the model's rows painted as cards, then a 24 px gap. However many rows the model holds, the
// view holds the same widgets: cards are painted, sized from the card layout and hit-tested by
// it.
//
// It asks for more rows (wantsMore) whenever the end of the cards comes within 240 px of the
// viewport's bottom edge: after a scroll, a resize, a change of the scroll range and a change of
// the rows; also when the cards do not fill the viewport at all (a tall window).
//
// The keyboard works it as an item view: the list is one stop for Tab (while it shows cards),
// after the header's controls, and has a current card, the keyboard's place, apart from the
// selected one. When the list takes the focus, the current card is the one it had where that still
// shows, else the selected card where it shows, else the first card that shows (else the first).
// Up, Down, Home, End, Page Up and Page Down move it and scroll so that it shows; Space and Enter
// open it as a click does, and a click makes the clicked card current. A ring marks it while the
// keyboard works the list. Rows that come, go or are replaced leave it on the same feedback while
// that is still listed. A control of the header (or of the status) that takes the focus is
// scrolled into sight.
//
// Assistive technology sees a list (named by setAccessibleName) holding the status widget (in the
// viewport, while it shows) or one list item per card and nothing else (the header before the
// list, not in it; no scroll bars), each named by what the card shows, selected while it is the
// selected feedback, whose press action opens it as a click does; the current card is the focused
// item. It hears of each card that comes as an item added where it lies and of each it was handed
// that goes as an item removed (PAccessibleParts), so a reader keeps its place as pages load, rows
// are deleted and new feedback arrives at the top.
//
// objectName "feedbackFeedList"; the viewport "feedbackFeedViewport".
class PFeedbackFeedView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int pagingDistance = 240;
    static constexpr int bottomGap = 24;

    explicit PFeedbackFeedView(QWidget *parent = nullptr);
    ~PFeedbackFeedView() override;

    void setModel(PFeedbackListModel *model);
    PFeedbackListModel *model() const { return m_model; }

    // The widget above the cards, which scrolls with them; the view owns it. It stands beside the
    // list, not in it: a child of the list's parent (made before the list, it reads first), so
    // that neither assistive technology nor the keyboard takes its controls for the list's items
    // (a view without a parent keeps it inside). The view places it over itself as the cards
    // scroll, takes no click under it and passes the wheel over it on to the cards.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }
    // The widget shown under the header instead of the cards, over the rest of the viewport's
    // height (none shows the cards); the view owns it and deletes the one it replaces. The column
    // keeps its scroll position as far as the header reaches: a status that comes while the owner
    // is scrolled down (a filter chip clicked far down the panel) fills what shows below the
    // header, so the header stays where it was.
    void setStatus(QWidget *status);
    QWidget *status() const { return m_status; }

    // Which card has the selection outline (none: no card).
    void setSelectedId(const std::optional<QString> &id);
    // The clock the ages are counted against.
    void setClock(std::function<PUtcTimestamp()> clock);

    // What the card of a row shows under its comment: how old the feedback is, or its local date.
    QString cardAge(int row) const;
    // What the card of a row shows besides its stars and age (measured once per row).
    const PFeedbackCardContent &cardContent(int row) const { return m_contents.at(size_t(row)); }
    // The rectangle of a row's card in viewport coordinates.
    QRect cardRect(int row) const;
    // The row whose card holds the viewport point, or -1.
    int rowAt(const QPoint &point) const;
    // The cards laid out and shown (none while a status shows).
    int cardCount() const;
    int selectedRow() const { return m_selectedRow; }
    // The card the keyboard is on; -1 for none.
    int currentRow() const { return m_currentRow; }
    // What a screen reader says of a card: its rating, pills, table, comment and age, as shown.
    QString cardSpokenText(int row) const;
    // As a click on a row's card: it becomes the current card and opens.
    void clickCard(int row);
    // The height of all content: header, cards and the gap.
    int contentHeight() const;
    // Re-measures every card (texts, language or theme changed).
    void restyle();
    // Checks whether the end is near and asks for more if so.
    void checkPaging();

Q_SIGNALS:
    void cardClicked(int row);
    // The end of the cards is near; `byScrolling` when the owner scrolled there.
    void wantsMore(bool byScrolling);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void reset();
    void measure(int first, int last);
    void relayout();
    void placeChildren();
    void updateScrollRange();
    int headerHeight() const;
    int cardsTop() const;
    int cardWidth() const;
    void setHovered(int row);
    void setCurrentRow(int row, bool reveal);
    // Where the keyboard lands when the list takes the focus; -1 without cards.
    int landingRow() const;
    // The card a page up or down from `row`.
    int rowAPageFrom(int row, bool down) const;
    bool cardShows(int row) const;
    // Scrolls the least that shows the content from `top` (in the column) `height` high, with a
    // margin where there is room; nothing when it shows whole.
    void reveal(int top, int height);
    void revealCard(int row);
    void revealFocused(QWidget *focused);

    QPointer<PFeedbackListModel> m_model;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_status;
    std::optional<QString> m_selectedId;
    int m_selectedRow = -1;
    int m_hoveredRow = -1;
    int m_currentRow = -1;
    // The current card's feedback while the model resets.
    std::optional<QString> m_currentBeforeReset;
    // Whether the keyboard works the list (it came by Tab or moved a card): the ring shows.
    bool m_keyboardFocus = false;
    std::function<PUtcTimestamp()> m_clock;
    PFeedbackCardStyle m_style;
    std::vector<PFeedbackCardContent> m_contents;
    // Top of each card relative to the first card, and the width they were laid out for.
    std::vector<int> m_tops;
    std::vector<int> m_heights;
    int m_laidOutWidth = -1;
    int m_cardsHeight = 0;
    int m_headerHeight = 0;
    // How far down the column a status keeps it scrollable: the scroll position when the status
    // came, as far as the header reaches (contentHeight).
    int m_statusReach = 0;
    bool m_placing = false;
    QMetaObject::Connection m_focusWatch;
};
