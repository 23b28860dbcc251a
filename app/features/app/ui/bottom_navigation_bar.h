#pragma once

#include "app/features/app/ui/shell_tab.h"

#include <QList>
#include <QWidget>

#include <functional>

// The shell's navigation on narrow windows: one destination per section, the selected one with
// its icon on a soft pill and in the primary colour. Labels show from 600 pixels of window width;
// below 380 the icons and labels shrink. Object name: "bottomNavigationBar".
// Assistive technology sees a page tab list with one page tab per section, named by its label
// (also where the labels are hidden), the current one selected, each pressed by its action.
// The keyboard works it as a tab bar: Tab reaches the current destination, Left and Right (Home,
// End) move between the destinations, Space or Enter opens the one the keyboard is on.
class PBottomNavigationBar : public QWidget
{
    Q_OBJECT

public:
    struct Metrics
    {
        bool labelsShown;
        int iconSize;
        int labelSize;
        bool operator==(const Metrics &) const = default;
    };
    // The look at a window width.
    static Metrics metricsFor(int windowWidth);

    PBottomNavigationBar(const QList<PShellTab> &tabs, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    // The destination the keyboard is on; the selected one until the keys move it.
    int focusedIndex() const { return m_focused; }
    void setWindowWidth(int width);
    Metrics metrics() const { return m_metrics; }
    // Where destination `index` lies in the bar.
    QRect destinationRect(int index) const;
    int count() const { return int(m_tabs.size()); }
    QString label(int index) const;
    // As a click on destination `index`.
    void click(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int indexAt(const QPoint &point) const;
    void setFocusedIndex(int index);

    QList<PShellTab> m_tabs;
    std::function<void(int)> m_onSelect;
    int m_selected = -1;
    int m_focused = -1;
    Metrics m_metrics;
};
