#pragma once

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

class QWidget;

// What a page needs from the router to move the user on. The router implements it; a page keeps a
// reference for as long as it lives. Locations are paths with an optional query ("/login",
// "/verify-email?email=owner%40example.com").
//
// Results. A page pushed with pushForResult hands its result back through pop(result): the
// pusher's task resumes with it once the page is gone. A page that leaves any other way (pop()
// without a result, a go() elsewhere, a redirect) gives an invalid QVariant. A page pushed from
// inside the shell whose route sits above the shells (a top-level route, or one flagged above
// them) covers the whole window; the shell waits underneath as it was.
//
// A navigation that knows nothing of results (a test stand-in) needs only go, push, pop and
// canPop: pushForResult then pushes and answers an invalid QVariant at once, and pop(result)
// pops without handing anything on.
class PNavigation
{
public:
    virtual ~PNavigation() = default;

    // Replaces the navigation stack with the location.
    virtual void go(const QString &location) = 0;
    // Shows the location above the current page, which stays below it; nobody waits for it.
    virtual void push(const QString &location) = 0;
    // Shows the location above the current page and answers the result its page is popped with.
    virtual QCoro::Task<QVariant> pushForResult(QString location);
    // Shows `page` (taking ownership) above everything, the shell included, and answers the result
    // it is popped with. A navigation that knows nothing of results deletes the page and answers an
    // invalid QVariant.
    virtual QCoro::Task<QVariant> pushPageForResult(QWidget *page);
    // Removes the current page (with no result).
    virtual void pop() = 0;
    // Removes the current page and hands `result` to whoever pushed it for a result.
    virtual void pop(const QVariant &result);
    // Whether a page lies below the current one.
    virtual bool canPop() const = 0;

    // The safe back step: pops when a page lies below, otherwise goes to the location, so the
    // stack is never left empty.
    void popOrGo(const QString &location);
};
