#pragma once

#include "app/ui/design/theme_mode.h"

#include "platform/widgets/segmented_button.h"

#include <QStringList>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

// Three connected segments of the platform's segmented button, full width: system (a monitor),
// light (a sun), dark (a moon). The selected segment has a primary-soft background and primary
// text, the others the card surface and the secondary text colour, all outlined in the border
// colour, with no check mark. A label that does not fit its segment is drawn smaller instead of
// wrapping.
//
// A pick shows at once: its segment is selected, and assistive technology told, with the key or
// the click. The change action gets the picked mode where the picks rest: at once for a click,
// Space or a screen reader's press; for the arrows, Home and End only `settleDelay` after the last
// of them (or at once when the keyboard leaves the picker or it hides), so that arrowing through
// the modes asks for one change, not one per step. A pick of the mode the picker stands for (the
// one asked for last, else the one given) asks for nothing. The picker shows the mode it is given
// (setMode) whenever no pick waits.
class PThemeModePicker : public PSegmentedButton
{
    Q_OBJECT

public:
    using ChangeAction = std::function<void(ThemeMode)>;

    explicit PThemeModePicker(QWidget *parent = nullptr);

    // How long the arrows' pick waits for another one (themeModePickDelayProvider in the
    // application).
    static constexpr std::chrono::milliseconds defaultSettleDelay{500};
    void setSettleDelay(std::chrono::milliseconds delay);

    void setMode(ThemeMode mode);
    // The mode given.
    ThemeMode mode() const { return m_mode; }
    // Whether a pick of the arrows waits for the change action.
    bool isPickWaiting() const { return m_waiting.has_value(); }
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
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The pick of a segment, shown already.
    void pick(int index);
    // Hands a pick that waits to the change action now.
    void settle();
    // The change action for `mode`, unless the picker stands for it already.
    void ask(ThemeMode mode);
    qreal naturalContentWidth(int index) const;

    ThemeMode m_mode = ThemeMode::System;
    // What the picker stands for: the mode asked for last, else the one given.
    ThemeMode m_standsFor = ThemeMode::System;
    std::optional<ThemeMode> m_waiting;
    QTimer *m_settle = nullptr;
    bool m_byArrows = false;
    ChangeAction m_action;
};
