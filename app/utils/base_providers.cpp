/*
 * Defines the logger provider, which every container must override, and the process-wide container
 * pointer with its setter.
 */
#include "app/utils/base_providers.h"

const Provider<ParlivoLoggerPtr> loggerProvider = Provider<ParlivoLoggerPtr>::mustBeOverridden(QStringLiteral("loggerProvider"));

namespace {
ProviderContainer *g_appContainer = nullptr;
}

ProviderContainer *appContainer()
{
    return g_appContainer;
}

void setAppContainer(ProviderContainer *container)
{
    g_appContainer = container;
}
