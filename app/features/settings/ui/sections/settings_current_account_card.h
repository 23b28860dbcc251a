#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

#include <optional>

class QLabel;

// Who is signed in: a full-width panel (panel surface, corner radius 24, padding 18) with a round
// avatar and, beside it, "Signed in as", the display name when there is one (bold, one line) and
// the e-mail address ("Unknown account" when absent or blank; one line). Without a display name the
// address is bold in the normal text colour, with one it is regular and secondary.
//
// objectNames: "settingsAccountName", "settingsAccountEmail".
class PSettingsCurrentAccountCard : public PScreen
{
    Q_OBJECT

public:
    explicit PSettingsCurrentAccountCard(QWidget *parent = nullptr);

    void setState(std::optional<QString> email, std::optional<QString> displayName);

    static constexpr int radius = 24;
    static constexpr int padding = 18;
    static constexpr int avatarRadius = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render() override;

    std::optional<QString> m_email;
    std::optional<QString> m_displayName;
    QLabel *m_signedInAs = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_account = nullptr;
};
