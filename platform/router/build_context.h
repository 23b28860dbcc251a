#pragma once

class PDeclarativeRouter;

// What a route builder may know about where its page goes. Reading width() makes the page
// width-dependent: the router builds it again when the width crosses one of its breakpoints
// (a builder that never asks keeps its page whatever the width).
class PBuildContext
{
public:
    PBuildContext(PDeclarativeRouter *router, int width);

    PDeclarativeRouter *router() const { return m_router; }
    // The width of the router's view, in pixels.
    int width() const;
    bool readsWidth() const { return m_readsWidth; }

private:
    PDeclarativeRouter *m_router;
    int m_width;
    mutable bool m_readsWidth = false;
};
