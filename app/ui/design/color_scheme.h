#pragma once

#include <QColor>

// The colour roles of one theme. The listed roles are set one by one; the others are derived from
// them the way the toolkit derives a role that is not given (see the comment on each).
struct PColorScheme
{
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor onSurfaceVariant;
    QColor outlineVariant;
    QColor background;
    QColor onBackground;

    // Derived roles.
    QColor primaryContainer;     // primary
    QColor onPrimaryContainer;   // on primary
    QColor errorContainer;       // error
    QColor onErrorContainer;     // on error
    QColor surfaceContainerHigh; // surface
    QColor surfaceContainerHighest; // surface
    QColor outline;              // on background
    QColor inverseSurface;       // on surface
    QColor onInverseSurface;     // surface
    QColor shadow;               // black

    static PColorScheme lightScheme();
    static PColorScheme darkScheme();
    static PColorScheme of(bool dark);

    bool operator==(const PColorScheme &other) const = default;
};
