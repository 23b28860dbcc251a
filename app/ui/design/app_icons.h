#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The application's line icons, drawn on a 24-unit grid in one colour.
class PAppIcons
{
public:
    enum class Kind {
        // The shell's destinations.
        Dashboard,         // four tiles
        Feedback,          // a speech bubble with lines
        QrCode,            // three finder squares and a few modules
        Sparkles,          // one large and one small four-pointed star
        Settings,          // a gear
        // Actions.
        Back,              // an arrow pointing left
        ChevronRight,
        Unfold,            // two chevrons, one up and one down
        Add,               // a plus
        AddCircle,         // a plus in a ring
        Edit,              // a pencil
        Delete,            // a bin
        Check,             // a check mark
        Refresh,
        Update,            // an arrow down onto a line in a ring
        Logout,            // an arrow leaving a door frame
        Visibility,        // an open eye
        VisibilityOff,     // a crossed-out eye
        // Subjects.
        Storefront,        // a shop with an awning
        Bell,
        Sliders,           // three sliders
        Person,
        Email,             // an envelope
        UnreadEmail,       // an envelope with a dot for a new message
        Lock,
        Browser,           // a globe
        Clock,
        Star,              // a five-pointed star outline
        TrendingUp,        // a rising zigzag with an arrow head
        Computer,          // a monitor on a stand
        Sun,
        Moon,
        PrivacyShield,     // a shield with a keyhole
        Document,          // a sheet with a folded corner and lines
        ContactCard,       // a card with a person and lines
        Quiz,              // a sheet with a question mark
        SupportAgent,      // a head with a headset
        // States.
        Help,              // a question mark in a ring
        Info,              // an "i" in a ring
        CheckCircle,       // a check mark in a ring
        CheckCircleFilled, // a filled disc with the check mark cut out
        Circle,            // an empty ring
        Error,             // an exclamation mark in a ring
        Warning,           // an exclamation mark in a triangle
    };

    PAppIcons() = delete;

    // The icon as a square of `size` logical pixels at the pixel ratio.
    static QPixmap pixmap(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    // The icon for buttons and actions: the colour, and the colour at 38 % for the disabled state.
    static QIcon icon(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    // Draws the icon into `target` (a square) with the painter as it is set up.
    static void paint(QPainter &painter, Kind kind, const QRectF &target, const QColor &color);
};
