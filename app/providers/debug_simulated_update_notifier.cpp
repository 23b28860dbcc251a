/*
 * Holds a plain boolean: build starts it at false and set replaces it.
 */
#include "app/providers/debug_simulated_update_notifier.h"

bool DebugSimulatedUpdateNotifier::build()
{
    return false;
}

void DebugSimulatedUpdateNotifier::set(bool simulate)
{
    setState(simulate);
}
