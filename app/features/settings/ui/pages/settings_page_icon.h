#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the settings pages, drawn on a 24-unit grid in one colour. The kinds the
// application's icon set (PAppIcons) has already come from there.
class PSettingsPageIcon
{
public:
    enum class Kind {
        Storefront,    // a shop front with an awning
        Bell,
        Sliders,       // three slider tracks with knobs
        Person,
        Help,          // a question mark in a ring
        ChevronRight,
        Back,          // an arrow pointing left
        Edit,          // a pencil
        Delete,        // a bin
        Add,           // a plus
        PrivacyShield, // a shield with a keyhole
        Document,      // a sheet with a folded corner and lines
        ContactCard,   // a card with a person and lines
        Quiz,          // a sheet with a question mark
        SupportAgent,  // a head with a headset
        Info,          // an "i" in a ring
        Update,        // an arrow down onto a line in a ring
    };

    PSettingsPageIcon() = delete;

    // The icon as a square of `size` logical pixels at the pixel ratio.
    static QPixmap pixmap(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    // The icon for buttons: the colour, and the colour at 38 % for the disabled state.
    static QIcon icon(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
};
