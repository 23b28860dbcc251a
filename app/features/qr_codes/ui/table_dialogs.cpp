/*
 * Builds and runs the QR page's table dialogs: one form class for adding, renaming and
 * bulk-creating tables, plus the delete confirmation. The public constructors delegate to one
 * private constructor that lays out the form and calls render(), which fills the translated texts
 * and, for bulk create, the range line and the locked or unlocked look. submit() validates the
 * field; add and rename accept at once with the trimmed label, while bulk create starts run(),
 * which locks the dialog while the create callback runs and then accepts or unlocks it. While
 * m_submitting is set, reject(), closeEvent() and a second submit() all return without doing
 * anything.
 */
#include "app/features/qr_codes/ui/table_dialogs.h"

#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/length_counter.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "platform/async/async.h"
#include "platform/widgets/spinner.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain text keeps a table label containing markup characters from being read as rich text; word
// wrap lets a long title take more lines instead of widening the dialog.
QLabel *titleLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    PTypography::setStyle(label, PTextTheme::Style::HeadlineSmall);
    return label;
}

// The role property selects the theme's button styling; here it is "text" for Cancel and "filled"
// for the confirming button.
QPushButton *button(const QString &name, const QString &role, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty(PThemeStyleSheet::roleProperty, role);
    // A default button would take Enter away from the form.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The stretch added before the widgets pushes them to the right edge, keeping the order given, so
// Cancel sits left of the confirming button.
QHBoxLayout *actionRow(QList<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    return row;
}

// The screen under a dialog, where a toast leaves the dialog's buttons free.
QWidget *toastScreen(QWidget *dialog)
{
    // With no parent, the toast falls back to the dialog itself.
    return dialog->parentWidget() ? dialog->parentWidget() : dialog;
}

// A whole number written with the digits 0-9 only (blanks around it allowed); none otherwise or
// when it does not fit 64 bits.
std::optional<qint64> wholeNumber(const QString &text)
{
    // Only ASCII digits match, so "+5", "-3", "1.5" and "1e3" all give none; " 12 " trims to "12"
    // and gives 12. A digit run too long for qint64, such as twenty nines, matches the pattern but
    // fails toLongLong, which clears ok, so it also gives none.
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// ---- PTableDialog ----------------------------------------------------------------------------

PTableDialog::PTableDialog(ProviderContainer &container, Kind kind, const QString &label, QWidget *parent)
    : PTableDialog(container, kind, label, 1, Create(), parent)
{
}

// Bulk create always starts its field at "10", the count the range line is first computed from.
PTableDialog::PTableDialog(ProviderContainer &container, qint64 firstNumber, Create create, QWidget *parent)
    : PTableDialog(container, Kind::bulkCreate, u"10"_s, firstNumber, std::move(create), parent)
{
}

// Add and rename reach this with firstNumber 1 and an empty Create, neither of which they use;
// only bulk create gets a real callback.
PTableDialog::PTableDialog(ProviderContainer &container, Kind kind, const QString &text, qint64 firstNumber,
                           Create create, QWidget *parent)
    : PScreenOf<QDialog>(container, parent)
    , m_kind(kind)
    , m_firstNumber(firstNumber)
    , m_create(std::move(create))
{
    const bool bulk = kind == Kind::bulkCreate;
    setObjectName(kind == Kind::add ? u"addTableDialog"_s : kind == Kind::rename ? u"renameTableDialog"_s
                                                                                 : u"bulkCreateTablesDialog"_s);
    setModal(true);
    setMinimumWidth(bulk ? 380 : 360);

    auto *form = new QWidget;
    m_title = titleLabel(u"tableDialogTitle"_s, form);
    m_fieldLabel = new QLabel(form);
    m_fieldLabel->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_fieldLabel, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_fieldLabel, PTypography::TextColor::Secondary);
    // The initial text is the proposed or current label for add and rename, and the count for bulk
    // create.
    m_field = new QLineEdit(text, form);
    m_field->setObjectName(u"tableDialogField"_s);
    if (bulk)
        m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_fieldLabel->setBuddy(m_field);
    m_range = new QLabel(form);
    m_range->setObjectName(u"tableDialogRange"_s);
    m_range->setTextFormat(Qt::PlainText);
    m_range->setWordWrap(true);
    m_range->setVisible(bulk);
    PTypography::setStyle(m_range, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_range, PTypography::TextColor::Secondary);
    // Only bulk create re-renders on each edit, so the range line follows the typed count.
    if (bulk)
        connect(m_field, &QLineEdit::textChanged, this, &PTableDialog::render);

    m_cancel = button(u"tableDialogCancel"_s, u"text"_s, form);
    m_confirm = button(u"tableDialogConfirm"_s, u"filled"_s, form);
    // The spinner is a child of the confirming button, so render() places it in the button's own
    // coordinates.
    m_spinner = new PSpinner(m_confirm);
    m_spinner->setObjectName(u"tableDialogSpinner"_s);
    m_spinner->setDiameter(18);
    m_spinner->hide();
    connect(m_cancel, &QPushButton::clicked, this, &PTableDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &PTableDialog::submit);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(16);
    column->addWidget(m_fieldLabel);
    column->addSpacing(4);
    column->addWidget(m_field);
    if (bulk) {
        column->addSpacing(8);
        column->addWidget(m_range);
        column->addSpacing(24);
    } else {
        column->addSpacing(4);
        // Add and rename show a length counter for the label; bulk create shows the range line in
        // its place.
        column->addWidget(new PLengthCounter(m_field, PLengthCounter::maxNameLength, form));
        column->addSpacing(20);
    }
    column->addLayout(actionRow({m_cancel, m_confirm}));

    m_submitOnEnter = new PSubmitOnEnter(form, [this] { submit(); }, true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_submitOnEnter);

    // Texts are filled before the field takes focus, and selecting the initial text lets the first
    // keystroke replace the proposal.
    render();
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

void PTableDialog::render()
{
    const PQrCodesStrings::Key title = m_kind == Kind::add      ? PQrCodesStrings::addTableDialogTitle
                                       : m_kind == Kind::rename ? PQrCodesStrings::renameTableDialogTitle
                                                                : PQrCodesStrings::createMultipleTablesTitle;
    setWindowTitle(PQrCodesStrings::tr(title, this));
    m_title->setText(windowTitle());
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    // Add and rename never submit asynchronously, so they skip the range line and the locked-state
    // handling below.
    if (m_kind != Kind::bulkCreate) {
        m_fieldLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::tableLabel, this));
        m_field->setPlaceholderText(PQrCodesStrings::tr(PQrCodesStrings::tableLabelHintExample, this));
        m_confirm->setText(PGeneralStrings::tr(m_kind == Kind::add ? PGeneralStrings::add : PGeneralStrings::save, this));
        return;
    }

    m_fieldLabel->setText(PQrCodesStrings::tr(PQrCodesStrings::howManyTablesQuestion, this));
    m_field->setPlaceholderText(PQrCodesStrings::tr(PQrCodesStrings::hintExampleTen, this));
    // The end falls back to the first number when the count is missing, below 1 or would overflow.
    // Example: first number 7 and field "10" give 7 + 9 = 16, so "Table 7 to Table 16"; an empty
    // field gives "Table 7 to Table 7".
    qint64 end = m_firstNumber;
    const std::optional<qint64> count = wholeNumber(m_field->text());
    qint64 last = 0;
    if (count && *count >= 1 && !qAddOverflow(m_firstNumber, *count - 1, &last))
        end = last;
    m_range->setText(PQrCodesStrings::trArgs(PQrCodesStrings::bulkCreatesTableRange, this,
                                             {{u"start"_s, m_firstNumber}, {u"end"_s, end}}));
    m_cancel->setEnabled(!m_submitting);
    // While submitting, the button's text is cleared so the spinner alone shows in it.
    m_confirm->setText(m_submitting ? QString() : PGeneralStrings::tr(PGeneralStrings::create, this));
    m_confirm->setMinimumWidth(m_confirm->sizeHint().width());
    m_confirm->setEnabled(!m_submitting);
    m_field->setReadOnly(m_submitting);
    m_submitOnEnter->setSubmitEnabled(!m_submitting);
    m_spinner->setVisible(m_submitting);
    if (m_submitting)
        m_spinner->move((m_confirm->width() - m_spinner->width()) / 2, (m_confirm->height() - m_spinner->height()) / 2);
}

void PTableDialog::submit()
{
    // Blocks a second submission from Enter or a click while the create callback is still running.
    if (m_submitting)
        return;
    const std::shared_ptr<PMessageToast> toast = container().read(messageToastProvider);
    if (m_kind != Kind::bulkCreate) {
        const QString label = m_field->text().trimmed();
        if (label.isEmpty()) {
            toast->showInfo(toastScreen(this), PQrCodesStrings::tr(PQrCodesStrings::enterTableNameFirst, this));
            return;
        }
        // The label is stored only when it is non-blank, so label() stays empty after a cancel or
        // a rejected attempt.
        m_label = label;
        accept();
        return;
    }
    const std::optional<qint64> count = wholeNumber(m_field->text());
    // The range check comes after parsing, so "0", "101" and non-numbers all get the same toast
    // and the dialog stays open.
    if (!count || *count < 1 || *count > 100) {
        toast->showInfo(toastScreen(this), PQrCodesStrings::tr(PQrCodesStrings::enterNumberBetween1And100, this));
        return;
    }
    PAsync::fireAndForget(run(*count));
}

QCoro::Task<void> PTableDialog::run(qint64 count)
{
    // Locking happens before the callback starts, so the user cannot cancel, close or resubmit
    // while the tables are being created.
    m_submitting = true;
    render();
    auto creating = m_create(count);
    auto result = runAction(std::move(creating), PQrCodesStrings::tr(PQrCodesStrings::bulkCreateTablesFailedToast, this));
    const PScreenActionResult outcome = co_await std::move(result);
    // When the screen is gone, the coroutine returns without touching any member, since the dialog
    // may no longer exist.
    if (outcome.screenGone)
        co_return;
    m_submitting = false;
    // On success the count is stored before accept(), so whoever reads count() after the dialog
    // closes sees it.
    if (outcome) {
        m_count = count;
        accept();
        co_return;
    }
    // On failure the failure toast text is handed to runAction, and this render only unlocks the
    // form, keeping the typed count.
    render();
}

void PTableDialog::reject()
{
    // QDialog sends Escape through reject(), so this guard also stops Escape from closing the
    // dialog mid-creation.
    if (m_submitting)
        return;
    QDialog::reject();
}

void PTableDialog::closeEvent(QCloseEvent *event)
{
    if (m_submitting) {
        // Ignoring the event keeps the window open when closed through the window frame during
        // submission.
        event->ignore();
        return;
    }
    PScreenOf<QDialog>::closeEvent(event);
}

// ---- PDeleteTableDialog ---------------------------------------------------------------------

namespace {

PConfirmDialog::Texts deleteTableTexts(const QString &tableLabel, const QWidget *context)
{
    PConfirmDialog::Texts texts;
    texts.title = PQrCodesStrings::tr(PQrCodesStrings::deleteTableDialogTitle, context);
    texts.paragraphs = {
        PQrCodesStrings::trArgs(PQrCodesStrings::deleteTableConfirmMessage, context, {{u"label"_s, tableLabel}})};
    texts.cancel = PGeneralStrings::tr(PGeneralStrings::cancel, context);
    texts.confirm = PGeneralStrings::tr(PGeneralStrings::delete_, context);
    return texts;
}

} // namespace

// The texts are translated against the parent, because the dialog does not exist yet when they are
// built.
PDeleteTableDialog::PDeleteTableDialog(const QString &tableLabel, QWidget *parent)
    : PConfirmDialog(deleteTableTexts(tableLabel, parent), u"deleteTableDialogConfirm"_s, true, parent)
{
    setObjectName(u"deleteTableDialog"_s);
    // The shared dialog's children are looked up by name and renamed; each lookup is guarded, so a
    // child that is not found is simply left alone.
    if (QWidget *title = findChild<QWidget *>(u"confirmDialogTitle"_s))
        title->setObjectName(u"deleteTableDialogTitle"_s);
    if (QWidget *message = findChild<QWidget *>(u"confirmDialogMessage"_s))
        message->setObjectName(u"deleteTableDialogMessage"_s);
    cancelButton()->setObjectName(u"deleteTableDialogCancel"_s);
}
