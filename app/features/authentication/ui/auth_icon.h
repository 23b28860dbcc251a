#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the account pages, drawn on a 24-unit grid in one colour.
class PAuthIcon
{
public:
    enum class Kind {
        Email,        // an envelope
        UnreadEmail,  // an envelope with a dot for a new message
        Lock,
        Person,
        Visibility,   // an open eye
        VisibilityOff, // a crossed-out eye
        Back,         // an arrow pointing left
        Check,        // a check mark
        CheckCircle,  // a check mark in a ring
        Refresh,
        Error,        // an exclamation mark in a ring
        Warning,      // an exclamation mark in a triangle
    };

    PAuthIcon() = delete;

    // The icon as a square of `size` logical pixels at the pixel ratio.
    static QPixmap pixmap(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
    // The icon for buttons and actions.
    static QIcon icon(Kind kind, int size, const QColor &color, qreal ratio = 1.0);
};
