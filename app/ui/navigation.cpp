/*
 * Default result handling for a navigation that knows nothing of results. popOrGo builds only on
 * the pure virtual canPop, pop and go.
 */
#include "app/ui/navigation.h"

#include <QWidget>

QCoro::Task<QVariant> PNavigation::pushForResult(QString location)
{
    push(location);
    co_return QVariant();
}

QCoro::Task<QVariant> PNavigation::pushPageForResult(QWidget *page)
{
    delete page;
    co_return QVariant();
}

void PNavigation::pop(const QVariant &result)
{
    Q_UNUSED(result)
    pop();
}

void PNavigation::popOrGo(const QString &location)
{
    if (canPop())
        pop();
    else
        go(location);
}
