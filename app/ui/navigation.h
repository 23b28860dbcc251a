#pragma once

#include <QString>

// What a page needs from the router to move the user on. The router implements it; a page keeps a
// reference for as long as it lives. Locations are paths with an optional query ("/login",
// "/verify-email?email=owner%40example.com").
class PNavigation
{
public:
    virtual ~PNavigation() = default;

    // Replaces the navigation stack with the location.
    virtual void go(const QString &location) = 0;
    // Shows the location above the current page, which stays below it.
    virtual void push(const QString &location) = 0;
    // Removes the current page (with no result).
    virtual void pop() = 0;
    // Whether a page lies below the current one.
    virtual bool canPop() const = 0;

    // The safe back step: pops when a page lies below, otherwise goes to the location, so the
    // stack is never left empty.
    void popOrGo(const QString &location);
};
