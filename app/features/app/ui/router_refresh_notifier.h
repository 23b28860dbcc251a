#pragma once

#include "platform/state/provider_subscription.h"

#include <QObject>

class ProviderContainer;

// Tells the router to run its redirect again: fires `changed` on every change of the
// authentication state and of the current restaurant (never at once on subscribing). Keeping the
// subscription also keeps the current-restaurant chain built for as long as the router lives.
class PRouterRefreshNotifier : public QObject
{
    Q_OBJECT

public:
    explicit PRouterRefreshNotifier(ProviderContainer &container, QObject *parent = nullptr);
    ~PRouterRefreshNotifier() override;

signals:
    void changed();

private:
    ProviderSubscription m_authSubscription;
    ProviderSubscription m_restaurantSubscription;
};
