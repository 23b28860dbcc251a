#include "app/features/app/ui/navigation.h"

void PNavigation::popOrGo(const QString &location)
{
    if (canPop())
        pop();
    else
        go(location);
}
