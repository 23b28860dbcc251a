#pragma once

#include <QWidget>

// Layout decisions that depend on the width of the whole window rather than on the space a page
// got (inside the shell a page is narrower than the window by the sidebar).
namespace PWindowWidth {

// Windows at least this wide show the sidebar and the wide page layouts.
inline constexpr int wideBreakpoint = 960;

// The width of the window that holds `widget` (its own width while it has no window yet).
inline int of(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return window ? window->width() : widget->width();
}

inline bool isWide(const QWidget *widget)
{
    return of(widget) >= wideBreakpoint;
}

} // namespace PWindowWidth
