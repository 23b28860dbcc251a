/*
 * Builds a name prompt whose result is read through name() once the dialog has closed. The
 * constructor lays out the heading, the labelled field seeded with the proposal, a hidden error
 * label and the action row. It connects Save and the field's Return key to trySubmit, while Cancel
 * rejects. trySubmit is the only writer of m_name, so name() stays empty after a cancel.
 */
#include "app/features/qr_codes/ui/designer/qr_design_name_dialog.h"

#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/dialog_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

PQrDesignNameDialog::PQrDesignNameDialog(const QString &proposal, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"qrDesignNameDialog"_s);
    setWindowTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSaveDesignDialogTitle, parent));
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(10);
    auto *title = PQrDesignerControls::label(this, PTextTheme::Style::TitleLarge);
    // The heading reuses the window title just set, so both always show the same string.
    title->setText(windowTitle());
    layout->addWidget(title);
    auto *fieldLabel = PQrDesignerControls::label(this, PTextTheme::Style::LabelMedium);
    fieldLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignNameLabel, parent));
    layout->addWidget(fieldLabel);
    m_field = new QLineEdit(proposal, this);
    m_field->setObjectName(u"qrDesignNameField"_s);
    // The label's text doubles as the field's accessible name, so a screen reader announces the
    // field by it.
    m_field->setAccessibleName(fieldLabel->text());
    layout->addWidget(m_field);
    m_error = PQrDesignerControls::label(this, PTextTheme::Style::BodySmall);
    m_error->setObjectName(u"qrDesignNameError"_s);
    PTypography::setColor(m_error, PTypography::TextColor::Error);
    // The error stays hidden until a submit fails.
    m_error->setVisible(false);
    layout->addWidget(m_error);
    auto *cancel = new QPushButton(PGeneralStrings::tr(PGeneralStrings::cancel, parent), this);
    cancel->setObjectName(u"qrDesignNameCancel"_s);
    cancel->setProperty(PThemeStyleSheet::roleProperty, u"text"_s);
    auto *save = new QPushButton(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerSaveDesignAction, parent), this);
    save->setObjectName(u"qrDesignNameSave"_s);
    save->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    save->setDefault(true);
    layout->addSpacing(8);
    layout->addLayout(dialogActionRow(cancel, save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &PQrDesignNameDialog::trySubmit);
    connect(m_field, &QLineEdit::returnPressed, this, &PQrDesignNameDialog::trySubmit);
    m_field->setFocus();
    // Selecting the proposal lets the first keystroke replace it.
    m_field->selectAll();
    m_requiredText = PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignNameRequired, parent);
}

void PQrDesignNameDialog::trySubmit()
{
    // The text is trimmed before checking. For example, "  Menu  " becomes "Menu", and "   "
    // becomes empty, which shows the error and leaves m_name untouched.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        m_error->setText(m_requiredText);
        m_error->setVisible(true);
        return;
    }
    m_name = name;
    accept();
}
