#pragma once

#include "app/features/qr_codes/domain/qr_code_design_record.h"
#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include <QList>
#include <QString>

#include <optional>

class PChoiceGroup;
class PInputChip;
class QLabel;
class QPushButton;

// The restaurant's saved designs under "Saved designs": a chip each, as one choice (a
// PChoiceGroup named by the heading: one Tab stop, the arrows choose; the chip of the design being
// edited is the chosen one, picking another takes it over, picking the chosen one again changes
// nothing), each with a delete button (a Tab stop of its own, described by its design) while
// designs may be changed, or "No saved designs yet"; then "Save current design", enabled while
// designs may be changed and no save runs. Saving and deleting are asked of the page
// (saveRequested, deleteRequested), which runs them. When the chips are made anew with the keyboard
// on one of them, it stays with that design's chip, or goes to the chip in a deleted design's place
// (the next one, else the one before), else to "No saved designs yet".
//
// Object names: "qrDesignerSavedDesigns", "qrDesignerSavedDesignChips" (the group),
// "qrDesignerSavedDesign-<record id>", "qrDesignerNoSavedDesigns", "qrDesignerSaveDesign".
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
    // What making the chips anew leaves to do once they are shown: the keyboard, where it was on a
    // chip, goes to the chip of `focusId` (its delete button with `onDelete`), else to the group's
    // stop, else to "No saved designs yet"; then the chips of before go.
    struct Rebuilt
    {
        QList<PInputChip *> retired = {};
        bool hadFocus = false;
        std::optional<QString> focusId = std::nullopt;
        bool onDelete = false;
    };
    Rebuilt rebuildChips();
    void pick(const PQrCodeDesignRecord &record);

    QLabel *m_title = nullptr;
    PChoiceGroup *m_row = nullptr;
    QList<PInputChip *> m_chips;
    // What the chips were made for: each record's id and label.
    QList<QString> m_chipKeys;
    QLabel *m_none = nullptr;
    QPushButton *m_save = nullptr;
};
