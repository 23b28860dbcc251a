#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

#include <functional>

class QLabel;
class QToolButton;

// The head of a settings page on a wide window: a back arrow (with the localized "Back" tool tip),
// 4 pixels, and the title in bold filling the row. The back button is always shown.
//
// Object names: "settingsDesktopHeader", "settingsDesktopHeaderBack", "settingsDesktopHeaderTitle".
class PSettingsDesktopHeader : public PScreen
{
    Q_OBJECT

public:
    using BackAction = std::function<void()>;

    PSettingsDesktopHeader(const QString &title, BackAction back, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QToolButton *backButton() const { return m_back; }

private:
    void render() override;

    BackAction m_backAction;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
};
