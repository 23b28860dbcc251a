#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// An error panel centred in its space: the error icon, a title, a message and one button that runs
// the given action (usually a retry).
class PErrorState : public PScreen
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    static constexpr int iconSize = 56;

    PErrorState(const QString &title, const QString &message, const QString &actionLabel, Action action,
                QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    QString actionLabel() const { return m_actionLabel; }
    void setActionLabel(const QString &label);
    void setAction(Action action);

    // The colour the icon is drawn in (the theme's error colour).
    QColor iconColor() const;

    void render() override;

private:
    void runAction();

    QString m_title;
    QString m_message;
    QString m_actionLabel;
    Action m_action;
    QLabel *m_icon = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_button = nullptr;
    QColor m_renderedIconColor;
    qreal m_renderedRatio = 0;
};
