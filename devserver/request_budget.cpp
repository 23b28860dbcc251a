#include "request_budget.h"

PRequestBudget::PRequestBudget(qint64 bytes)
    : m_limit(bytes)
{
}

PRequestBudget::Hold PRequestBudget::reserve(qint64 bytes)
{
    qint64 reserved = m_reserved.load();
    do {
        if (bytes > m_limit - reserved)
            return nullptr;
    } while (!m_reserved.compare_exchange_weak(reserved, reserved + bytes));
    // The hold keeps the budget alive, whichever of its holders lets go last.
    std::shared_ptr<PRequestBudget> self = shared_from_this();
    return Hold(static_cast<const void*>(this), [self, bytes](const void*) { self->m_reserved -= bytes; });
}
