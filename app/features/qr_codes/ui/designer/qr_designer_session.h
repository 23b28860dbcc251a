#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_state.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// The designer page's working state, shared by the parts of its options panel: they render from it
// and change it only through edit(), after which changed() tells every part (and the preview) once.
// Besides the design being edited it holds what the page offers on saved designs right now.
//
// Edits that arrive while the parts are being told (a control echoing the value it was given) are
// dropped: only the owner changes the design.
class PQrDesignerSession : public QObject
{
    Q_OBJECT

public:
    explicit PQrDesignerSession(PQrDesignerState state, QObject *parent = nullptr);

    const PQrDesignerState &state() const { return m_state; }
    // Saved designs may be saved and deleted (the restaurant the page was opened for is current and
    // its designs are loaded).
    bool canMutateDesigns() const { return m_canMutate; }
    bool isSavingDesign() const { return m_saving; }
    bool isDeletingDesign(const QString &id) const { return m_deleting.contains(id); }

    // Each of these tells the parts once, unless inside batch().
    void edit(const std::function<void(PQrDesignerState &)> &change);
    void setCanMutateDesigns(bool canMutate);
    void setSavingDesign(bool saving);
    void setDeletingDesign(const QString &id, bool deleting);
    // Several changes told as one.
    void batch(const std::function<void()> &changes);

signals:
    void changed();

private:
    void tell();

    PQrDesignerState m_state;
    bool m_canMutate = false;
    bool m_saving = false;
    QSet<QString> m_deleting;
    int m_batches = 0;
    bool m_pending = false;
    bool m_telling = false;
};
