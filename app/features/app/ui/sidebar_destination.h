#pragma once

#include "app/features/app/ui/shell_tab.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// One row of the desktop sidebar: the section's icon and label on a rounded background that
// fades to the soft primary colour when the row is selected. A click emits `activated`.
// Assistive technology sees a page tab named by its label, selected while it is the current
// section, whose press action is a click.
class PSidebarDestination : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 48;
    static constexpr int iconSize = 20;
    static constexpr qreal cornerRadius = 14;

    PSidebarDestination(PShellTab tab, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString label() const;
    // As a click on the row: emits activated.
    void click();

    QSize sizeHint() const override;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QColor targetBackground() const;

    PShellTab m_tab;
    bool m_selected = false;
    bool m_keyboardFocus = false;
    QColor m_background;
    QVariantAnimation *m_fade;
};
