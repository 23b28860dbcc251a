/*
 * Builds the "Text" section's controls and keeps them in step with the designer state in both
 * directions. Each control's signal passes one setter to edit(): text colour, font size,
 * table-name switch and side, headline, headline side. render() writes the whole state back into
 * the widgets and re-translates every label. Colour-dependent work (section colours and swatch
 * icons) runs only when lookChanged() reports a change. headlineEdited caps the headline at
 * headlineLimit and keeps the character counter in step with the field.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_text_section.h"

#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/labelled_slider.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/switch.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

PQrDesignerTextSection::PQrDesignerTextSection(PQrDesignerSession &session, QWidget *parent)
    : PQrDesignerSection(session, u"qrDesignerText"_s, parent)
{
    using namespace PQrDesignerControls;

    m_colorLabel = label(section());
    section()->addWidget(m_colorLabel);
    QList<std::function<void()>> colorActions;
    // One chip per text preset. Chip i's object name ends in i and sets preset i's colour, so
    // chips and presets share an index.
    for (qsizetype i = 0; i < textPresets().size(); ++i) {
        PChip *chip = choiceChip(section(), u"qrDesignerTextColor-"_s + QString::number(i));
        const QRgb color = textPresets().at(i).color;
        colorActions.append([this, color] { edit([color](PQrDesignerState &s) { s.setTextColor(color); }); });
        m_colorChips.append(chip);
    }
    // The colour label is passed as the row's caption. The actions run parallel to m_colorChips.
    m_colors = chipRow(section(), m_colorChips, m_colorLabel, colorActions);
    section()->addWidget(m_colors);

    m_fontSize = new PLabelledSlider(section());
    m_fontSize->setObjectName(u"qrDesignerFontSize"_s);
    m_fontSize->setRange(8, 28, 20);
    // The value is rounded to a whole point for display. For example, 12.6 is shown through
    // qrDesignerPointValue with value 13.
    m_fontSize->setFormatter([this](double value) {
        return PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerPointValue, this,
                                       {{u"value"_s, qlonglong(std::lround(value))}});
    });
    connect(m_fontSize, &PLabelledSlider::valueChanged, this,
            [this](double value) { edit([value](PQrDesignerState &s) { s.setTextFontSizePt(value); }); });
    section()->addWidget(m_fontSize);

    section()->addWidget(switchRow(section(), m_showTableNameLabel, m_showTableName, u"qrDesignerShowTableName"_s));
    connect(m_showTableName, &PSwitch::toggled, this,
            [this](bool on) { edit([on](PQrDesignerState &s) { s.setShowTableName(on); }); });
    m_tableNamePositionLabel = label(section());
    section()->addWidget(m_tableNamePositionLabel);
    m_tableNamePosition = new PSegmentedButton(section());
    m_tableNamePosition->setObjectName(u"qrDesignerTableNamePosition"_s);
    // Four empty segments are created here. render() gives them their texts from positionLabels().
    m_tableNamePosition->setSegments({QString(), QString(), QString(), QString()});
    // The colours show the chosen side; a check mark would leave "Unten" no room at 400 px.
    m_tableNamePosition->setCheckMarks(false);
    connect(m_tableNamePosition, &PSegmentedButton::activated, this, [this](int index) {
        // The segment index is cast straight to PQrCodeExportTextPosition, and render() casts back
        // with int(). Segment order must therefore match the enum's order.
        edit([index](PQrDesignerState &s) { s.setTableNamePosition(PQrCodeExportTextPosition(index)); });
    });
    section()->addWidget(m_tableNamePosition);

    m_headlineLabel = label(section());
    section()->addWidget(m_headlineLabel);
    m_headline = new QPlainTextEdit(section());
    m_headline->setObjectName(u"qrDesignerHeadline"_s);
    m_headline->setTabChangesFocus(true);
    // The field is bounded to between two and four text lines plus 16 px. With a line spacing of
    // 17 px, that gives 50 to 84 px.
    const int line = m_headline->fontMetrics().lineSpacing();
    m_headline->setMinimumHeight(2 * line + 16);
    m_headline->setMaximumHeight(4 * line + 16);
    // Every keystroke, paste or programmatic setPlainText goes through headlineEdited.
    connect(m_headline, &QPlainTextEdit::textChanged, this, &PQrDesignerTextSection::headlineEdited);
    section()->addWidget(m_headline);
    m_headlineCounter = label(section(), PTextTheme::Style::BodySmall);
    m_headlineCounter->setObjectName(u"qrDesignerHeadlineCounter"_s);
    m_headlineCounter->setAlignment(Qt::AlignRight);
    PTypography::setColor(m_headlineCounter, PTypography::TextColor::Secondary);
    section()->addWidget(m_headlineCounter);

    m_textPositionLabel = label(section());
    section()->addWidget(m_textPositionLabel);
    m_textPosition = new PSegmentedButton(section());
    m_textPosition->setObjectName(u"qrDesignerTextPosition"_s);
    m_textPosition->setSegments({QString(), QString(), QString(), QString()});
    m_textPosition->setCheckMarks(false);
    connect(m_textPosition, &PSegmentedButton::activated, this, [this](int index) {
        edit([index](PQrDesignerState &s) { s.setTextPosition(PQrCodeExportTextPosition(index)); });
    });
    section()->addWidget(m_textPosition);
    render();
}

// Takes the field's text, caps it at headlineLimit and stores it as the headline. Pasting 130
// characters keeps the first 120 and shows "120/120".
void PQrDesignerTextSection::headlineEdited()
{
    QString text = m_headline->toPlainText();
    if (text.size() > headlineLimit) {
        // Longer input is cut; the cut text is set again as what the owner typed.
        text.truncate(headlineLimit);
        // The blocker stops the setPlainText below from firing textChanged and re-entering this
        // method.
        const QSignalBlocker quiet(m_headline);
        m_headline->setPlainText(text);
        // setPlainText puts the cursor at the start, so it is moved back to the end where typing
        // goes on.
        m_headline->moveCursor(QTextCursor::End);
    }
    edit([&text](PQrDesignerState &s) { s.setHeadline(text); });
    // An edit dropped (while rendering) still leaves the counter right.
    m_headlineCounter->setText(QString::number(m_headline->toPlainText().size()) + u'/' + QString::number(headlineLimit));
}

void PQrDesignerTextSection::render()
{
    using namespace PQrDesignerControls;
    const auto rendering = renderingScope();
    const PQrDesignerState &s = state();
    // Colour-dependent work only runs when the look changed. Texts and values are refreshed on
    // every render.
    const bool look = lookChanged();
    if (look) {
        colorSection(section(), {m_showTableName});
        section()->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextSection, this));
    }

    m_colorLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextColor, this));
    for (qsizetype i = 0; i < m_colorChips.size(); ++i) {
        const ColorPreset &preset = textPresets().at(i);
        m_colorChips.at(i)->setText(PQrCodesStrings::tr(preset.label, this));
        if (look)
            m_colorChips.at(i)->setIcon(swatchIcon({preset.color}, PColors::border(this)));
    }
    // Chip i is chosen when the state's text colour equals preset i's colour.
    choose(m_colors, m_colorChips, [&s](qsizetype i) { return s.textColor() == textPresets().at(i).color; });
    m_fontSize->setLabel(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextSize, this));
    m_fontSize->setValue(s.textFontSizePt());

    m_showTableNameLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerShowTableName, this));
    m_showTableName->setChecked(s.showTableName());
    m_tableNamePositionLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTableNamePosition, this));
    m_tableNamePosition->setAccessibleName(m_tableNamePositionLabel->text());
    // The side control and its label are hidden while the table name is switched off, but they
    // keep the stored side.
    m_tableNamePositionLabel->setVisible(s.showTableName());
    m_tableNamePosition->setVisible(s.showTableName());
    m_tableNamePosition->setCurrentIndex(int(s.tableNamePosition()));

    m_headlineLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::exportTextLabel, this));
    m_headline->setAccessibleName(m_headlineLabel->text());
    // The first table's label is the hint shown while the headline is empty.
    m_headline->setPlaceholderText(s.context().firstTableLabel);
    // Writing only on a difference keeps the cursor in place while typing. setPlainText would move
    // it to the start and emit textChanged again.
    if (m_headline->toPlainText() != s.headline())
        m_headline->setPlainText(s.headline());
    // The counter counts the field's text, not the state's, so it matches what is shown.
    m_headlineCounter->setText(QString::number(m_headline->toPlainText().size()) + u'/' + QString::number(headlineLimit));

    m_textPositionLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTextPosition, this));
    m_textPosition->setAccessibleName(m_textPositionLabel->text());
    const QList<PQrCodesStrings::Key> &sides = positionLabels();
    // Both side controls share the same four labels, index by index.
    for (int i = 0; i < sides.size(); ++i) {
        m_tableNamePosition->setSegmentText(i, PQrCodesStrings::tr(sides.at(i), this));
        m_textPosition->setSegmentText(i, PQrCodesStrings::tr(sides.at(i), this));
    }
    m_textPosition->setCurrentIndex(int(s.textPosition()));
}
