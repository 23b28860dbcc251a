/*
 * Gives a notifier a strong reference to the element that owns it, or an empty one while it is
 * unattached, and the error for a notifier without a provider.
 */
#include "platform/state/detail/notifier_base.h"

#include "platform/state/detail/element_base.h"

namespace PStateDetail {

NotifierBase::NotifierBase() = default;
NotifierBase::~NotifierBase() = default;

std::shared_ptr<const void> NotifierBase::keepAlive() const
{
    if (!m_element)
        return nullptr;
    return m_element->shared_from_this();
}

void NotifierBase::throwDetached()
{
    throw PStateError(QStringLiteral("The notifier is not attached to a provider"));
}

} // namespace PStateDetail
