#pragma once

#include "platform/state/notifier.h"

// Whether update availability pretends that a newer release exists (for trying the update
// screens). Starts false; nothing in the application turns it on.
class DebugSimulatedUpdateNotifier : public Notifier<bool>
{
public:
    bool build() override;
    void set(bool simulate);
};
