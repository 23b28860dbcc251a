#pragma once

#include "platform/state/notifier.h"

#include <QtGlobal>

// How a feature tells the others that its data changed (a feedback or a summary was deleted, say):
// a counter that goes up by one with every change it announces. A feature that shows something
// derived from that data listens to it and reloads its own notifier (invalidateSelf, so the old
// value stays on screen until the new one arrives); the announcing feature never reaches into them.
class RevisionNotifier : public Notifier<quint64>
{
public:
    quint64 build() override { return 0; }
    // Announces one change.
    void advance() { setState(state() + 1); }
};
