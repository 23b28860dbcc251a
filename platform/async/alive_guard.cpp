#include "platform/async/alive_guard.h"

PAliveGuard::PAliveGuard()
    : m_flag(std::make_shared<const bool>(true))
{
}

PAliveGuard::PAliveGuard(const PAliveGuard &)
    : PAliveGuard()
{
}

PAliveGuard &PAliveGuard::operator=(const PAliveGuard &)
{
    // The assigned-to object stays the same object: its tokens stay valid.
    return *this;
}

PAliveGuard::~PAliveGuard() = default;

PAliveToken PAliveGuard::token() const
{
    return PAliveToken(m_flag);
}

void PAliveGuard::reset()
{
    m_flag = std::make_shared<const bool>(true);
}
