#include "platform/state/detail/notifier_base.h"

namespace PStateDetail {

NotifierBase::NotifierBase() = default;
NotifierBase::~NotifierBase() = default;

void NotifierBase::throwDetached()
{
    throw PStateError(QStringLiteral("The notifier is not attached to a provider"));
}

} // namespace PStateDetail
