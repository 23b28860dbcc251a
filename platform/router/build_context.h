#pragma once

class PDeclarativeRouter;

// What a route builder may know about where its page goes. A builder that reads width() chooses
// its page for the width of the moment: the page stays on screen whatever the width does later
// (it follows the width itself), but a new location of its route is given a page chosen anew
// when the width has crossed one of the router's breakpoints since.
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
