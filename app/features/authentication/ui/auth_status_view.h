#pragma once

#include "app/ui/design/app_icons.h"

#include <QString>
#include <QWidget>

#include <optional>

class PSpinner;
class QLabel;
class QPushButton;

// The content of an account page's progress or outcome state: a progress circle or an icon, a
// centred message, and optionally one button below, described by the message for a screen reader.
//
// Object names (with the given prefix): "<prefix>Icon", "<prefix>Progress", "<prefix>Message",
// "<prefix>Button".
class PAuthStatusView : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { Primary, Positive, Error, Warning };

    explicit PAuthStatusView(const QString &prefix, QWidget *parent = nullptr);

    // Shows the progress circle in place of the icon.
    void showProgress();
    void showIcon(PAppIcons::Kind kind, Tone tone);
    void setMessage(const QString &message);
    // Nothing hides the button.
    void setButtonText(const std::optional<QString> &text);

    QString message() const;
    QWidget *messageWidget() const;
    QPushButton *button() const { return m_button; }
    bool isShowingProgress() const;

Q_SIGNALS:
    void buttonClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderIcon();

    QLabel *m_icon = nullptr;
    PSpinner *m_spinner = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_button = nullptr;
    std::optional<PAppIcons::Kind> m_iconKind;
    Tone m_tone = Tone::Primary;
};
