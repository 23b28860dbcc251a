#pragma once

#include "app/features/qr_codes/ui/designer/qr_designer_part.h"

#include <QList>

class PChip;
class PChoiceGroup;
class PLabelledSlider;
class PSegmentedButton;
class PSwitch;
class QLabel;
class QPlainTextEdit;

// The "Text" section (collapsed at first): the text colour presets, the font size (8 to 28 pt),
// "Show table name" with its side, the headline (at most 120 characters, counted under the field;
// the first table's label as hint) and its side. Every text change grows the frame to fit.
//
// Object names: "qrDesignerText" (the section), "qrDesignerTextColor-<n>", "qrDesignerFontSize",
// "qrDesignerShowTableName", "qrDesignerTableNamePosition", "qrDesignerHeadline",
// "qrDesignerHeadlineCounter", "qrDesignerTextPosition".
class PQrDesignerTextSection : public PQrDesignerSection
{
    Q_OBJECT

public:
    static constexpr int headlineLimit = 120;

    PQrDesignerTextSection(PQrDesignerSession &session, QWidget *parent);

    void render() override;

private:
    void headlineEdited();

    QLabel *m_colorLabel = nullptr;
    QList<PChip *> m_colorChips;
    PChoiceGroup *m_colors = nullptr;
    PLabelledSlider *m_fontSize = nullptr;
    QLabel *m_showTableNameLabel = nullptr;
    PSwitch *m_showTableName = nullptr;
    QLabel *m_tableNamePositionLabel = nullptr;
    PSegmentedButton *m_tableNamePosition = nullptr;
    QLabel *m_headlineLabel = nullptr;
    QPlainTextEdit *m_headline = nullptr;
    QLabel *m_headlineCounter = nullptr;
    QLabel *m_textPositionLabel = nullptr;
    PSegmentedButton *m_textPosition = nullptr;
};
