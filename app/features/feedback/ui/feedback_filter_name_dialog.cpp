/*
 * A modal dialog that asks for a name and returns it only through an accepted submit. The
 * constructor builds the title, label, field, hidden error line and two buttons in one column.
 * Cancel rejects. Save and Enter both call submit(), which trims the field and either shows the
 * error or stores the name and accepts. name() stays empty unless submit() got that far.
 */
#include "app/features/feedback/ui/feedback_filter_name_dialog.h"

#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/dialog_actions.h"
#include "app/ui/widgets/submit_on_enter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

PFeedbackFilterNameDialog::PFeedbackFilterNameDialog(const QString &initialName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"feedbackFilterNameDialog"_s);
    setModal(true);
    setMinimumWidth(360);
    // The strings are translated against `parent`, not the dialog. The title text serves as both
    // the window title and the headline.
    const QString titleText = PFeedbackStrings::tr(PFeedbackStrings::saveFeedbackFilterDialogTitle, parent);
    setWindowTitle(titleText);

    // `form` gets no parent here. It goes into PSubmitOnEnter below, and that widget goes into the
    // dialog's layout.
    auto *form = new QWidget;
    auto *title = new QLabel(titleText, form);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    PTypography::setStyle(title, PTextTheme::Style::HeadlineSmall);
    auto *label = new QLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterNameLabel, parent), form);
    label->setTextFormat(Qt::PlainText);
    PTypography::setStyle(label, PTextTheme::Style::BodySmall);
    PTypography::setColor(label, PTypography::TextColor::Secondary);
    m_field = new QLineEdit(initialName, form);
    m_field->setObjectName(u"feedbackFilterNameField"_s);
    // The label text doubles as the field's accessible name. setBuddy lets the label's mnemonic
    // focus the field.
    m_field->setAccessibleName(label->text());
    label->setBuddy(m_field);
    m_error = new QLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackFilterNameRequired, parent), form);
    m_error->setObjectName(u"feedbackFilterNameError"_s);
    m_error->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_error, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_error, PTypography::TextColor::Error);
    // Stays hidden until submit() finds a blank name.
    m_error->hide();

    auto *cancel = new QPushButton(PGeneralStrings::tr(PGeneralStrings::cancel, parent), form);
    cancel->setObjectName(u"feedbackFilterNameCancel"_s);
    cancel->setProperty(PThemeStyleSheet::roleProperty, u"text"_s);
    auto *save = new QPushButton(PFeedbackStrings::tr(PFeedbackStrings::saveFeedbackFilterAction, parent), form);
    save->setObjectName(u"feedbackFilterNameSave"_s);
    save->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    // With no button default or auto-default, QDialog does not turn Enter into a button click.
    // Enter reaches submit() only through PSubmitOnEnter.
    for (QPushButton *button : {cancel, save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    // Cancel never touches m_name, so name() stays empty. Save goes through submit() so the blank
    // check applies.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &PFeedbackFilterNameDialog::submit);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addSpacing(16);
    column->addWidget(label);
    column->addSpacing(4);
    column->addWidget(m_field);
    column->addSpacing(4);
    column->addWidget(m_error);
    column->addSpacing(20);
    column->addLayout(dialogActionRow(cancel, save));

    auto *submitOnEnter = new PSubmitOnEnter(form, [this] { submit(); }, true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(submitOnEnter);
    // The proposed name is selected before focusing, so typing replaces it.
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

void PFeedbackFilterNameDialog::submit()
{
    // Blanks at both ends go: "  Lunch  " becomes "Lunch", and "   " becomes empty and shows the
    // error.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        m_error->show();
        return;
    }
    // Stored before accept() so a caller reading name() after exec() returns finds it.
    m_name = name;
    accept();
}
