/*
 * Shows a modal dialog that asks for a new restaurant name and keeps it only when it is not blank.
 * The constructor builds the title, the label, a field prefilled with the current name and the two
 * buttons inside a form wrapped by PSubmitOnEnter, then fills in the texts and selects the field's
 * contents. Save, Enter in the form and outside calls to submit() all go through submit(), which
 * either stores the trimmed name and accepts or shows an error toast and returns. render() sets
 * every visible text and runs again on each language change.
 */
#include "app/features/settings/ui/pages/edit_restaurant_name_dialog.h"

#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/submit_on_enter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PEditRestaurantNameDialog::PEditRestaurantNameDialog(const QString &currentName, std::shared_ptr<PMessageToast> toast,
                                                     QWidget *parent)
    : QDialog(parent)
    , m_toast(std::move(toast))
{
    setObjectName(QStringLiteral("settingsEditRestaurantNameDialog"));
    setModal(true);
    setMinimumWidth(340);

    auto *form = new QWidget;
    m_title = new QLabel(form);
    m_title->setObjectName(QStringLiteral("settingsEditRestaurantNameTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);

    m_label = new QLabel(form);
    m_label->setObjectName(QStringLiteral("settingsEditRestaurantNameLabel"));
    m_label->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_label, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_label, PTypography::TextColor::Secondary);

    // The field starts with the current name; the selectAll() at the end of the constructor lets
    // the first key typed replace it.
    m_field = new QLineEdit(currentName, form);
    m_field->setObjectName(QStringLiteral("settingsEditRestaurantNameField"));
    // As the field's buddy, the label's mnemonic moves focus to the field, and render() copies the
    // label's text into the field's accessible name.
    m_label->setBuddy(m_field);

    m_cancel = new QPushButton(form);
    m_cancel->setObjectName(QStringLiteral("settingsEditRestaurantNameCancel"));
    m_save = new QPushButton(form);
    m_save->setObjectName(QStringLiteral("settingsEditRestaurantNameSave"));
    for (QPushButton *button : {m_cancel, m_save}) {
        button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
        // Enter belongs to the form: a default button would close the dialog with a blank name.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    // Cancel rejects without touching m_name, so name() stays empty for the caller.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &PEditRestaurantNameDialog::submit);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(16);
    column->addWidget(m_label);
    column->addSpacing(4);
    column->addWidget(m_field);
    column->addSpacing(24);
    column->addLayout(actions);

    // Enter in the field passes up to the form, which submits once per key press (the field's own
    // done action is this same submission).
    m_form = new PSubmitOnEnter(form, [this] { submit(); }, true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_form);

    // The labels and buttons have no text until render() runs, so it runs before the dialog can be
    // shown.
    render();
    m_field->selectAll();
    // Selecting first and focusing second leaves the whole current name highlighted when the
    // dialog opens.
    m_field->setFocus(Qt::OtherFocusReason);
}

PEditRestaurantNameDialog::~PEditRestaurantNameDialog() = default;

void PEditRestaurantNameDialog::submit()
{
    // Trimming makes "  Bistro  " become "Bistro" and a name of spaces only become empty, which is
    // refused below.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        // On the screen under the dialog, where it leaves the dialog's buttons free.
        QWidget *screen = parentWidget() ? parentWidget() : this;
        // Without a toast a blank name does nothing visible, but the dialog still stays open
        // because of the return below.
        if (m_toast)
            m_toast->showError(screen, PSettingsStrings::tr(PSettingsStrings::restaurantNameEmpty, this));
        return;
    }
    // The name is stored before accept() so a caller reading name() after the dialog closes sees
    // it.
    m_name = name;
    accept();
}

void PEditRestaurantNameDialog::render()
{
    const QString title = PSettingsStrings::tr(PSettingsStrings::editRestaurantNameTitle, this);
    setWindowTitle(title);
    m_title->setText(title);
    m_label->setText(PRestaurantStrings::tr(PRestaurantStrings::restaurantName, this));
    m_field->setAccessibleName(m_label->text());
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_save->setText(PGeneralStrings::tr(PGeneralStrings::save, this));
}

void PEditRestaurantNameDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The base class handles the event first; on a language change every text is set again in the
    // new language.
    if (event->type() == QEvent::LanguageChange)
        render();
}
