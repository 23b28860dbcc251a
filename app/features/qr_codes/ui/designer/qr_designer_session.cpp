/*
 * Holds the designer's working state and emits changed() once for each change it accepts. edit()
 * and the setters change the state and then call tell(). Inside batch() the emit is held back
 * until the outermost batch ends. Edits that arrive while changed() is being emitted are dropped.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_session.h"

#include <QScopedValueRollback>

PQrDesignerSession::PQrDesignerSession(PQrDesignerState state, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
{
}

void PQrDesignerSession::edit(const std::function<void(PQrDesignerState &)> &change)
{
    // This is set only while changed() is emitting, so a slot that writes back into the state
    // cannot start another round of notifications.
    if (m_telling)
        return;
    change(m_state);
    tell();
}

void PQrDesignerSession::setCanMutateDesigns(bool canMutate)
{
    if (canMutate == m_canMutate)
        return;
    m_canMutate = canMutate;
    tell();
}

void PQrDesignerSession::setSavingDesign(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    tell();
}

void PQrDesignerSession::setDeletingDesign(const QString &id, bool deleting)
{
    if (deleting == m_deleting.contains(id))
        return;
    if (deleting)
        m_deleting.insert(id);
    else
        m_deleting.remove(id);
    tell();
}

void PQrDesignerSession::batch(const std::function<void()> &changes)
{
    ++m_batches;
    changes();
    --m_batches;
    // Batches can nest; only the outermost one emits, and only if something inside asked to.
    if (m_batches == 0 && m_pending)
        tell();
}

void PQrDesignerSession::tell()
{
    if (m_batches > 0) {
        m_pending = true;
        return;
    }
    m_pending = false;
    // The flag returns to its previous value when this scope ends, after every slot has run.
    const QScopedValueRollback<bool> telling(m_telling, true);
    emit changed();
}
