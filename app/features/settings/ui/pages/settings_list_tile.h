#pragma once

#include "app/ui/design/app_icons.h"
#include "app/ui/widgets/tap_area.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;

// One entry of a settings group: a tappable row (corner radius 14, padding 10) with a 38-pixel
// rounded badge (primary-soft, the icon in the primary colour at 21 pixels), the title in bold with
// the optional subtitle below it (small, secondary, at most two lines cut with "..."), and a
// chevron pointing right. A tap runs the tap action.
//
// Object names of the parts: "settingsListTileTitle", "settingsListTileSubtitle",
// "settingsListTileBadge", "settingsListTileChevron".
class PSettingsListTile : public PTapArea
{
    Q_OBJECT

public:
    using TapAction = std::function<void()>;

    static constexpr int badgeSize = 38;
    static constexpr int iconSize = 21;
    static constexpr int radius = 14;
    static constexpr int padding = 10;
    static constexpr int subtitleMaxLines = 2;

    PSettingsListTile(PAppIcons::Kind icon, TapAction tap, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Absent hides the subtitle line.
    void setSubtitle(const std::optional<QString> &subtitle);
    std::optional<QString> subtitle() const { return m_subtitle; }
    // The subtitle as shown: cut to two lines of the current width.
    QString shownSubtitle() const;

    PAppIcons::Kind iconKind() const { return m_icon; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderColors();
    void renderSubtitle();

    PAppIcons::Kind m_icon;
    TapAction m_tap;
    std::optional<QString> m_subtitle;
    QLabel *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QLabel *m_chevron = nullptr;
};
