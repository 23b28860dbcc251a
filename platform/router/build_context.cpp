/*
 * Holds a builder's router and width, and notes whenever the width is read.
 */
#include "platform/router/build_context.h"

PBuildContext::PBuildContext(PDeclarativeRouter *router, int width)
    : m_router(router)
    , m_width(width)
{
}

int PBuildContext::width() const
{
    m_readsWidth = true;
    return m_width;
}
