#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PSwitch;
class QLabel;

// A full-width tile (card surface, corner radius 16, padding 14): bold title and a small secondary
// subtitle 4 pixels below it on the left, a switch on the right. The switch shows the value it is
// given and nothing else: a change calls the change action with the new value, and the tile shows
// that value only once it is given back. Without a change action the switch is disabled (one that
// holds the keyboard focus stays where it is, and a click on it does nothing).
class PSettingsToggleTile : public QWidget
{
    Q_OBJECT

public:
    using ChangeAction = std::function<void(bool)>;

    explicit PSettingsToggleTile(QWidget *parent = nullptr);

    // Names the switch (its objectName); absent leaves it unnamed.
    void setKey(const std::optional<QString> &key);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setValue(bool value);
    // An empty action disables the switch (not while it holds the keyboard focus: it ignores clicks).
    void setChangeAction(ChangeAction action);

    bool value() const { return m_value; }
    PSwitch *switchControl() const { return m_switch; }

    static constexpr int radius = 16;
    static constexpr int padding = 14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The owner turned the switch (a click, Space, a screen reader's "Toggle").
    void onToggled(bool checked);
    // Shows `value` on the switch; no change of the owner's.
    void showValue(bool value);

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    PSwitch *m_switch = nullptr;
    bool m_value = false;
    // The tile itself is setting the switch.
    bool m_showing = false;
    ChangeAction m_action;
};
