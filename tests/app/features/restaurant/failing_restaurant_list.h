#pragma once

#include "app/features/restaurant/domain/restaurant_list_notifier.h"
#include "platform/errors/exceptions.h"

// A restaurant list whose load always fails ("list load failed"); its operations are the real ones.
class PFailingRestaurantList : public RestaurantListNotifier
{
public:
    QCoro::Task<QList<RestaurantModel>> build() override
    {
        throw PGeneralException(QStringLiteral("list load failed"));
        co_return {};
    }
};
