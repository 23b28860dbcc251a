#pragma once

#include <QColor>

class QWidget;

// The palette that screens ask for a colour fitting the brightness of the theme that is shown.
// Each member returns the light or the dark value; `context` is the widget asking.
class PColors
{
public:
    // All members for one brightness.
    struct Values
    {
        QColor primary;
        QColor primarySoft;
        QColor border;
        QColor pageBackground;
        QColor cardSurface;
        QColor panelSurface;
        QColor textPrimary;
        QColor textSecondary;
        QColor positive;

        bool operator==(const Values &other) const = default;
    };

    static const Values &lightValues();
    static const Values &darkValues();
    static const Values &values(bool dark);

    // True when the theme shown has dark brightness.
    static bool isDark(const QWidget *context);

    static QColor primary(const QWidget *context);
    static QColor primarySoft(const QWidget *context);
    static QColor border(const QWidget *context);
    static QColor pageBackground(const QWidget *context);
    static QColor cardSurface(const QWidget *context);
    static QColor panelSurface(const QWidget *context);
    static QColor textPrimary(const QWidget *context);
    static QColor textSecondary(const QWidget *context);
    static QColor positive(const QWidget *context);
};
