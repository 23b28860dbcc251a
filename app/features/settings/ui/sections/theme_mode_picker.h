#pragma once

#include "app/ui/design/theme_mode.h"

#include "platform/widgets/segmented_button.h"

#include <QStringList>

#include <array>
#include <functional>

// Three connected segments of the platform's segmented button, full width: system (a monitor),
// light (a sun), dark (a moon). Exactly the current mode is selected (primary-soft background,
// primary text; the others on the card surface in the secondary text colour), all outlined in the
// border colour, with no check mark. A label that does not fit its segment is drawn smaller instead
// of wrapping. Picking another mode (by pointer or arrow keys) calls the change action with it;
// picking the selected one does nothing. The picker shows the mode it is given, not the pick.
class PThemeModePicker : public PSegmentedButton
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

    // The factor (at most 1) that makes content of `naturalWidth` fit into `availableWidth`.
    static qreal labelScale(qreal naturalWidth, qreal availableWidth);
    // The factor the label of segment `index` is drawn with at the current width.
    qreal labelScaleOf(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int height_ = 40;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The pick of the segment: the action runs when it names another mode than the current one.
    void pick(int index);
    qreal naturalContentWidth(int index) const;

    ThemeMode m_mode = ThemeMode::System;
    ChangeAction m_action;
};
