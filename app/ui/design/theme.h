#pragma once

#include "app/ui/design/color_scheme.h"
#include "app/ui/design/text_theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

// One complete look: the colour scheme, the type scale, the component settings, and what the
// widget toolkit is given to show them (a palette and a style sheet).
struct PTheme
{
    struct TextField
    {
        QColor fill;
        int radius = 8;
        QColor border;            // enabled and default side
        qreal borderWidth = 1.0;
        QColor focusedBorder;     // primary
        qreal focusedBorderWidth = 1.4;
        QColor labelColor;        // label, hint, prefix and suffix icons
    };

    struct RaisedButton
    {
        QColor background;
        QColor foreground;
        int horizontalPadding = 24;
        int verticalPadding = 14;
        int radius = 8;
        int textSize = 16;
        int textWeight = 600;
    };

    struct FilledButton
    {
        QColor background;
        QColor foreground;
        QColor disabledBackground;
        QColor disabledForeground;
        int radius = 14;
        int horizontalPadding = 20;
        int verticalPadding = 14;
        int textSize = 15;
        int textWeight = 600;
        // Overlay laid over the background when hovered or pressed; invalid keeps the toolkit's.
        QColor overlay;
    };

    struct NavigationBar
    {
        QColor background;
        QColor indicator;
        int labelSize = 12;
        QColor selectedLabel;
        int selectedLabelWeight = 700;
        QColor label;
        int labelWeight = 500;
        int iconSize = 24;
        QColor selectedIcon;
        QColor icon;
    };

    struct NavigationRail
    {
        QColor background;
        QColor indicator;
        QColor unselectedLabel;
        QColor unselectedIcon;
        QColor selectedLabel;
        int selectedLabelWeight = 700;
        QColor selectedIcon;
    };

    struct BottomNavigationBar
    {
        QColor background;
        QColor selectedItem;
        QColor unselectedItem;
    };

    struct Switch
    {
        QColor selectedThumb;
        QColor thumb;
        QColor selectedTrack;
        QColor track;
    };

    struct Chip
    {
        QColor background;
        QColor disabledBackground;
        QColor selectedBackground;
        QColor secondarySelectedBackground;
        int horizontalPadding = 10;
        int verticalPadding = 6;
        int radius = 999;
        QColor side;
        qreal sideWidth = 1.0;
        QColor label;
        QColor secondaryLabel;
        int secondaryLabelWeight = 600;
    };

    struct Card
    {
        QColor color;
        int elevation = 0;
        int radius = 20;
        QColor side;
        qreal sideWidth = 1.0;
    };

    struct Menu
    {
        QColor background;
    };

    struct ListRow
    {
        QColor selectedColor;
        QColor iconColor;
        QColor textColor;
    };

    struct AppBar
    {
        QColor background;
        QColor foreground;
        int elevation = 0;
    };

    bool dark = false;
    bool material3 = true;
    QString fontFamily;
    PColorScheme colorScheme;
    PTextTheme textTheme;
    QColor scaffoldBackground;
    QColor cardColor;

    TextField textField;
    RaisedButton raisedButton;
    FilledButton filledButton;
    NavigationBar navigationBar;
    NavigationRail navigationRail;
    BottomNavigationBar bottomNavigationBar;
    Switch switches;
    Chip chip;
    Card card;
    Menu menu;
    ListRow listRow;
    AppBar appBar;

    // What the toolkit is given.
    QPalette palette;
    QString styleSheet;

    // The application font: the theme's family at the body-medium size.
    QFont font() const;

    static PTheme build(bool dark);
};
