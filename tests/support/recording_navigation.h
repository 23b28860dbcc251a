#pragma once

#include "app/ui/navigation.h"

#include <QStringList>

// A navigation stand-in for page tests: records every call ("go:/login", "push:/register", "pop")
// and can pop while something was pushed since the last go.
class PRecordingNavigation : public PNavigation
{
public:
    QStringList calls;
    int depth = 0;

    void go(const QString &location) override
    {
        calls << QStringLiteral("go:") + location;
        depth = 0;
    }
    void push(const QString &location) override
    {
        calls << QStringLiteral("push:") + location;
        ++depth;
    }
    void pop() override
    {
        calls << QStringLiteral("pop");
        depth = qMax(0, depth - 1);
    }
    bool canPop() const override { return depth > 0; }
};
