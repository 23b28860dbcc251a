#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/ui/widgets/screen.h"

#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class PTapArea;

// The sheet the restaurant switcher opens: over a dimmed window, a panel rising from the bottom
// edge (at most 72 % of the window's height) with a drag handle, the header "Restaurant", one row
// per restaurant (the shown one checked), a divider and the row that adds a restaurant. The rows
// scroll when they do not fit. It shows the list it was opened with. A tap on the dimmed window
// or Escape closes it without a choice.
class RestaurantSwitcherSheet : public PScreen
{
    Q_OBJECT

public:
    static constexpr qreal maxHeightFraction = 0.72;
    static constexpr int maxPanelWidth = 640;

    // Covers the window of `anchor` and shows itself; it deletes itself once closed.
    static RestaurantSwitcherSheet *open(QWidget *anchor, const QList<RestaurantModel> &restaurants,
                                         const QString &shownId);

    // The panel with the rows (its geometry inside the sheet).
    QWidget *panel() const { return m_panel; }

    void render() override;
    // Closes without a choice.
    void dismiss();

Q_SIGNALS:
    // A restaurant other than the shown one was tapped; the sheet is already closing.
    void selectRequested(const QString &id);
    // The add row was tapped; the sheet is already closing.
    void addRequested();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    RestaurantSwitcherSheet(QWidget *window, const QList<RestaurantModel> &restaurants, const QString &shownId);

    void place();
    void choose(const QString &id);
    void finish(bool add);

    struct Row
    {
        PTapArea *area;
        QLabel *icon;
        bool shown;
    };

    QPointer<QWidget> m_window;
    QList<RestaurantModel> m_restaurants;
    QString m_shownId;
    QWidget *m_panel = nullptr;
    QWidget *m_handle = nullptr;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<Row> m_rows;
    PTapArea *m_addRow = nullptr;
    QLabel *m_addIcon = nullptr;
    QLabel *m_addLabel = nullptr;
    bool m_closing = false;
};
