/*
 * Builds the name dialog from its Setup: object names, texts and options come from the setup, the
 * widgets sit in a form wrapped by PSubmitOnEnter, and render() fills in the texts. Enter and the
 * confirm button both reach submit(). submit() trims the name, stores it and accepts, or shows the
 * blank-name toast and leaves the dialog open. name() reads the stored value once the dialog has
 * closed.
 */
#include "app/features/restaurant/ui/restaurant_name_dialog.h"

#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/dialog_actions.h"
#include "app/ui/widgets/length_counter.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/submit_on_enter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PRestaurantNameDialog::PRestaurantNameDialog(Setup setup, std::shared_ptr<PMessageToast> toast, QWidget *parent)
    : PScreenOf<QDialog>(parent)
    , m_setup(std::move(setup))
    , m_toast(std::move(toast))
{
    setObjectName(m_setup.dialogName);
    setModal(true);
    setMinimumWidth(m_setup.minimumWidth);

    auto *form = new QWidget;
    m_title = new QLabel(form);
    m_title->setObjectName(m_setup.titleName);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);

    m_label = new QLabel(form);
    m_label->setObjectName(m_setup.labelName);
    m_label->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_label, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_label, PTypography::TextColor::Secondary);

    // The field starts with the setup's initial name; the constructor selects it at the end, so
    // typing replaces it.
    m_field = new QLineEdit(m_setup.initialName, form);
    m_field->setObjectName(m_setup.fieldName);
    // The buddy lets a mnemonic in the label's text move focus to the field.
    m_label->setBuddy(m_field);

    m_cancel = new QPushButton(form);
    m_cancel->setObjectName(m_setup.cancelName);
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    m_confirm = new QPushButton(form);
    m_confirm->setObjectName(m_setup.confirmName);
    // The role property picks the theme style for the button, e.g. "filled" for the add flow.
    m_confirm->setProperty(PThemeStyleSheet::roleProperty, m_setup.confirmRole);
    for (QPushButton *button : {m_cancel, m_confirm}) {
        // A default button would close the dialog with a blank name.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &PRestaurantNameDialog::submit);

    QHBoxLayout *actions = dialogActionRow(m_cancel, m_confirm);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(16);
    column->addWidget(m_label);
    column->addSpacing(4);
    column->addWidget(m_field);
    column->addSpacing(4);
    // The counter is tied to the field and measures its text against
    // PLengthCounter::maxNameLength.
    column->addWidget(new PLengthCounter(m_field, PLengthCounter::maxNameLength, form));
    column->addSpacing(20);
    column->addLayout(actions);

    // Enter in the field passes up to the form, which submits once per key press.
    auto *submitOnEnter = new PSubmitOnEnter(
        form,
        [this] {
            // With enterWarnsOfBlankName false, Enter on a blank or spaces-only name is ignored
            // without a toast; the confirm button still calls submit(), which shows it.
            if (m_setup.enterWarnsOfBlankName || !m_field->text().trimmed().isEmpty())
                submit();
        },
        true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(submitOnEnter);

    // Called once here, so the title, label and buttons have their texts before the dialog is
    // first shown.
    render();
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

PRestaurantNameDialog::~PRestaurantNameDialog() = default;

void PRestaurantNameDialog::submit()
{
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        // On the screen under the dialog, where it leaves the dialog's buttons free.
        QWidget *screen = parentWidget() ? parentWidget() : this;
        if (m_toast)
            m_toast->showError(screen, m_setup.blankName(this));
        return;
    }
    // The name is stored before accept(), so it is ready when the dialog's result is read.
    m_name = name;
    accept();
}

void PRestaurantNameDialog::render()
{
    const QString title = m_setup.title(this);
    setWindowTitle(title);
    m_title->setText(title);
    m_label->setText(m_setup.label(this));
    // Set after the label's text, which it repeats as the field's accessible name.
    m_field->setAccessibleName(m_label->text());
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_confirm->setText(m_setup.confirm(this));
}
