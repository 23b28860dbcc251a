#include "app/ui/navigation.h"

QCoro::Task<QVariant> PNavigation::pushForResult(QString location)
{
    push(location);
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
