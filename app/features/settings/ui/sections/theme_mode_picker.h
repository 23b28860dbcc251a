#pragma once

#include "app/features/settings/domain/theme_mode.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

// Three connected segments, full width: system (a monitor), light (a sun), dark (a moon). Exactly
// the current mode is selected (primary-soft background, primary text; the others on the card
// surface in the secondary text colour), all outlined in the border colour, with no check mark. A
// label that does not fit its segment is drawn smaller instead of wrapping. Picking another mode
// calls the change action with it; picking the selected one does nothing. The picker shows the
// mode it is given, not the pick.
class PThemeModePicker : public QWidget
{
    Q_OBJECT

public:
    using ChangeAction = std::function<void(ThemeMode)>;

    explicit PThemeModePicker(QWidget *parent = nullptr);

    void setMode(ThemeMode mode);
    ThemeMode mode() const { return m_mode; }
    // Labels of system, light and dark.
    void setLabels(const QStringList &labels);
    QString label(int index) const;
    void setChangeAction(ChangeAction action);

    // The modes in segment order.
    static constexpr std::array<ThemeMode, 3> modes{ThemeMode::System, ThemeMode::Light, ThemeMode::Dark};
    static int indexOf(ThemeMode mode);

    // Where a segment is drawn, in widget coordinates.
    QRect segmentRect(int index) const;
    // The factor (at most 1) that makes content of `naturalWidth` fit into `availableWidth`.
    static qreal labelScale(qreal naturalWidth, qreal availableWidth);
    // The factor the label of segment `index` is drawn with at the current width.
    qreal labelScaleOf(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int height_ = 40;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int segmentAt(const QPoint &pos) const;
    // The pick of the segment: the action runs when it names another mode than the current one.
    void pick(int index);
    qreal naturalContentWidth(int index) const;

    ThemeMode m_mode = ThemeMode::System;
    QStringList m_labels{QString(), QString(), QString()};
    ChangeAction m_action;
    int m_pressed = -1;
};
