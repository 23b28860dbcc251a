/*
 * Builds the two colour schemes as fresh values on every call. Each scheme function sets the base
 * roles one by one, then deriveRoles fills the remaining roles by copying from them, and of picks
 * one of the two by brightness. Nothing is cached, so callers that compare schemes rely on the
 * defaulted operator== over every field.
 */
#include "app/ui/design/color_scheme.h"

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// Copies base roles into derived ones, so it must run after every base role is set. Run earlier,
// the derived roles would copy default-constructed, invalid colours. For example, outline in the
// light scheme ends up equal to that scheme's onBackground.
void deriveRoles(PColorScheme &scheme)
{
    scheme.primaryContainer = scheme.primary;
    scheme.onPrimaryContainer = scheme.onPrimary;
    scheme.errorContainer = scheme.error;
    scheme.onErrorContainer = scheme.onError;
    scheme.surfaceContainerHigh = scheme.surface;
    scheme.surfaceContainerHighest = scheme.surface;
    scheme.outline = scheme.onBackground;
    scheme.inverseSurface = scheme.onSurface;
    scheme.onInverseSurface = scheme.surface;
    scheme.shadow = argb(0xFF000000);
}

} // namespace

PColorScheme PColorScheme::lightScheme()
{
    PColorScheme s;
    s.dark = false;
    s.primary = argb(0xFF1152D4);
    s.onPrimary = argb(0xFFFFFFFF);
    s.secondary = argb(0xFF1152D4);
    s.onSecondary = argb(0xFF000000);
    s.error = argb(0xFFEF4444);
    s.onError = argb(0xFFFFFFFF);
    s.surface = argb(0xFFF5F7FB);
    s.onSurface = argb(0xFF1A1A1A);
    s.secondaryContainer = argb(0xFFE8F0FF);
    s.onSecondaryContainer = argb(0xFF1152D4);
    s.surfaceContainerLowest = argb(0xFFFFFFFF);
    s.surfaceContainerLow = argb(0xFFF8F8FA);
    s.surfaceContainer = argb(0xFFF8F8FA);
    s.onSurfaceVariant = argb(0xFF6B7280);
    s.outlineVariant = argb(0xFFE6EAF2);
    s.background = argb(0xFFFFFFFF);
    s.onBackground = argb(0xFF000000);
    // Kept last so the derived roles copy the light values set above.
    deriveRoles(s);
    return s;
}

PColorScheme PColorScheme::darkScheme()
{
    PColorScheme s;
    s.dark = true;
    s.primary = argb(0xFF7EADF8);
    s.onPrimary = argb(0xFF1A1B2E);
    s.secondary = argb(0xFF7EADF8);
    s.onSecondary = argb(0xFF000000);
    s.error = argb(0xFFF56565);
    s.onError = argb(0xFF000000);
    s.surface = argb(0xFF1A1B2E);
    s.onSurface = argb(0xFFF0F0F5);
    s.secondaryContainer = argb(0xFF2C4370);
    s.onSecondaryContainer = argb(0xFF7EADF8);
    s.surfaceContainerLowest = argb(0xFF252640);
    s.surfaceContainerLow = argb(0xFF252640);
    s.surfaceContainer = argb(0xFF252640);
    s.onSurfaceVariant = argb(0xFF9A9AB0);
    s.outlineVariant = argb(0xFF2E2F4A);
    s.background = argb(0xFF121212);
    s.onBackground = argb(0xFFFFFFFF);
    deriveRoles(s);
    return s;
}

PColorScheme PColorScheme::of(bool dark)
{
    return dark ? darkScheme() : lightScheme();
}
