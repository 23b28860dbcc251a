#pragma once

#include "platform/router/route_state.h"

// Implemented by a page (or a shell) that wants to hear about a new location while it stays on
// screen. Pages are keyed by their path without the query: going from "/feedback?id=1" to
// "/feedback?id=2" keeps the page and calls setRouteState with the new parameters; so does
// "/feedback/1" -> "/feedback/2" when the route is flagged PRoute::KeepPageAcrossParameters. A
// page that is kept but does not implement it never learns of the new location, so every page
// that reads its location implements it. A shell hears the state of the page it currently shows,
// on every change of section.
//
//     class PFeedPage : public QWidget, public PRoutePage { ... void setRouteState(const PRouteState &) override; };
class PRoutePage
{
public:
    virtual ~PRoutePage() = default;
    virtual void setRouteState(const PRouteState &state) = 0;
};
