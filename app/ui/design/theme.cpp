/*
 * Builds the light or dark theme value. build first fills in the colour scheme, the type scale and
 * every component's settings from the fixed colour tables. It then derives the toolkit palette and
 * the style sheet from that filled value. Both of these read the fields set above them, so they
 * are computed last. buildPalette maps the scheme onto the palette roles for all three colour
 * groups and then dims the disabled group. font gives the application font from the family and the
 * body-medium style.
 */
#include "app/ui/design/theme.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/color_mix.h"

namespace {

// Every role is first set the same in the Active, Inactive and Disabled groups. The disabled
// overrides after the loop then replace only the text and highlight roles, so active and inactive
// windows look alike.
QPalette buildPalette(const PTheme &theme)
{
    const PColorScheme &s = theme.colorScheme;
    const PColors::Values &c = PColors::values(theme.dark);
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, theme.scaffoldBackground);
        p.setColor(group, QPalette::WindowText, s.onSurface);
        p.setColor(group, QPalette::Base, c.panelSurface);
        p.setColor(group, QPalette::AlternateBase, c.cardSurface);
        p.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
        p.setColor(group, QPalette::PlaceholderText, theme.textField.labelColor);
        p.setColor(group, QPalette::Text, s.onSurface);
        p.setColor(group, QPalette::Button, c.panelSurface);
        p.setColor(group, QPalette::ButtonText, s.onSurface);
        p.setColor(group, QPalette::BrightText, s.error);
        // The bevel roles come from the panel surface and the border. In the dark theme, Light is
        // lifted 12% towards the text colour so it still reads lighter than the panel. Midlight
        // sits halfway between panel and border, and Dark moves the border a quarter of the way
        // towards the text colour.
        p.setColor(group, QPalette::Light, theme.dark ? PColorMix::blend(c.panelSurface, s.onSurface, 0.12) : c.panelSurface);
        p.setColor(group, QPalette::Midlight, PColorMix::blend(c.panelSurface, c.border, 0.5));
        p.setColor(group, QPalette::Mid, c.border);
        p.setColor(group, QPalette::Dark, PColorMix::blend(c.border, s.onSurface, 0.25));
        p.setColor(group, QPalette::Shadow, s.shadow);
        p.setColor(group, QPalette::Highlight, s.primary);
        p.setColor(group, QPalette::HighlightedText, s.onPrimary);
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::LinkVisited, s.primary);
    }
    // Disabled text is the on-surface colour at 38% opacity and a disabled highlight is at 12%,
    // the same fractions the style sheet uses for disabled controls.
    const QColor disabledText = PColorMix::withAlpha(s.onSurface, 0.38);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, PColorMix::withAlpha(s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

} // namespace

QFont PTheme::font() const
{
    // The sans-serif hint lets the font matcher fall back to a similar face when the family is
    // missing; the body-medium style then sets the size and weight on top of it.
    QFont base(fontFamily);
    base.setStyleHint(QFont::SansSerif);
    return textTheme.style(PTextTheme::Style::BodyMedium).font(base);
}

PTheme PTheme::build(bool dark)
{
    const PColorScheme s = PColorScheme::of(dark);
    const PColors::Values &c = PColors::values(dark);
    // These two text colours are shared by many components below and also feed the type scale, so
    // changing them recolours the styles too.
    const QColor secondaryText = dark ? QColor::fromRgba(0xFF9A9AB0) : QColor::fromRgba(0xFF6B7280);
    const QColor mainText = dark ? QColor::fromRgba(0xFFF0F0F5) : QColor::fromRgba(0xFF1A1A1A);

    PTheme t;
    t.dark = dark;
    t.material3 = true;
    t.fontFamily = QStringLiteral("Inter");
    t.colorScheme = s;
    t.textTheme = PTypography::textTheme(mainText, secondaryText);
    t.scaffoldBackground = dark ? QColor::fromRgba(0xFF1A1B2E) : QColor::fromRgba(0xFFF5F7FB);
    t.cardColor = dark ? QColor::fromRgba(0xFF252640) : QColor::fromRgba(0xFFFFFFFF);

    const QColor track = dark ? QColor::fromRgba(0xFF2E2F4A) : QColor::fromRgba(0xFFDCE3EE);
    const QColor navigationBackground = dark ? QColor::fromRgba(0xFF1A1B2E) : QColor::fromRgba(0xFFFFFFFF);
    const QColor selectedSoft = c.primarySoft;

    t.textField.fill = dark ? QColor::fromRgba(0xFF252640) : QColor::fromRgba(0xFFF8F8FA);
    t.textField.radius = 8;
    t.textField.border = c.border;
    t.textField.borderWidth = 1.0;
    t.textField.focusedBorder = s.primary;
    t.textField.focusedBorderWidth = 1.4;
    t.textField.labelColor = secondaryText;

    t.raisedButton.background = s.primary;
    t.raisedButton.foreground = s.onPrimary;

    t.filledButton.background = s.primary;
    t.filledButton.foreground = s.onPrimary;
    t.filledButton.disabledBackground = PColorMix::withAlpha(s.primary, 0.30);
    t.filledButton.disabledForeground = s.onPrimary;
    // Left invalid in the dark theme, so the style sheet derives the filled button's hover and
    // pressed colours from its foreground instead of from this overlay.
    t.filledButton.overlay = dark ? QColor() : PColorMix::withAlpha(s.primary, 0.08);

    t.navigationBar.background = navigationBackground;
    t.navigationBar.indicator = selectedSoft;
    t.navigationBar.selectedLabel = s.primary;
    t.navigationBar.label = secondaryText;
    t.navigationBar.selectedIcon = s.primary;
    t.navigationBar.icon = secondaryText;

    t.navigationRail.background = navigationBackground;
    t.navigationRail.indicator = selectedSoft;
    t.navigationRail.unselectedLabel = secondaryText;
    t.navigationRail.unselectedIcon = secondaryText;
    t.navigationRail.selectedLabel = s.primary;
    t.navigationRail.selectedIcon = s.primary;

    t.bottomNavigationBar.background = navigationBackground;
    t.bottomNavigationBar.selectedItem = s.primary;
    t.bottomNavigationBar.unselectedItem = secondaryText;

    t.switches.selectedThumb = s.primary;
    t.switches.thumb = dark ? QColor::fromRgba(0xFFF0F0F5) : QColor::fromRgba(0xFFFFFFFF);
    t.switches.selectedTrack = selectedSoft;
    t.switches.track = track;

    t.chip.background = dark ? QColor::fromRgba(0xFF252640) : QColor::fromRgba(0xFFFFFFFF);
    t.chip.disabledBackground = dark ? QColor::fromRgba(0xFF2E2F4A) : QColor::fromRgba(0xFFF1F4F9);
    t.chip.selectedBackground = selectedSoft;
    t.chip.secondarySelectedBackground = selectedSoft;
    t.chip.side = track;
    t.chip.label = mainText;
    t.chip.secondaryLabel = s.primary;

    // Copies the card colour assigned above, so it must stay after that assignment; the app bar
    // taking the scaffold background depends on order in the same way.
    t.card.color = t.cardColor;
    t.card.elevation = 0;
    t.card.radius = dark ? 8 : 20;
    t.card.side = c.border;

    t.menu.background = dark ? QColor::fromRgba(0xFF252640) : QColor::fromRgba(0xFFFFFFFF);

    t.listRow.selectedColor = s.primary;
    t.listRow.iconColor = secondaryText;
    t.listRow.textColor = mainText;

    t.appBar.background = t.scaffoldBackground;
    t.appBar.foreground = mainText;
    t.appBar.elevation = 0;

    // Both are built from the finished value, so every field they read must be assigned before
    // this point; a later change to t would leave them stale.
    t.palette = buildPalette(t);
    t.styleSheet = PThemeStyleSheet::build(t);
    return t;
}
