#pragma once

#include "app/features/qr_codes/domain/qr_code_design_record.h"
#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include <QList>
#include <QString>

class PFlowLayout;
class PInputChip;
class QLabel;
class QPushButton;

// The restaurant's saved designs under "Saved designs": a chip each (selected while it is the
// design being edited; choosing it takes it over), with a delete button while designs may be
// changed, or "No saved designs yet"; then "Save current design", enabled while designs may be
// changed and no save runs. Saving and deleting are asked of the page (saveRequested,
// deleteRequested), which runs them.
//
// Object names: "qrDesignerSavedDesigns", "qrDesignerSavedDesign-<record id>",
// "qrDesignerNoSavedDesigns", "qrDesignerSaveDesign".
class PQrDesignerSavedDesignsPart : public PQrDesignerPart
{
    Q_OBJECT

public:
    PQrDesignerSavedDesignsPart(PQrDesignerSession &session, QWidget *parent);

    // The record's name trimmed, or its template's label when the name is blank.
    static QString savedDesignLabel(const PQrCodeDesignRecord &record, const QWidget *context);

    void render() override;

signals:
    void saveRequested();
    void deleteRequested(const PQrCodeDesignRecord &record);

private:
    void rebuildChips();

    QLabel *m_title = nullptr;
    QWidget *m_chipsHost = nullptr;
    PFlowLayout *m_chipsLayout = nullptr;
    QList<PInputChip *> m_chips;
    // What the chips were made for: each record's id and label.
    QList<QString> m_chipKeys;
    QLabel *m_none = nullptr;
    QPushButton *m_save = nullptr;
};
