/*
 * Builds one labelled line edit of the account forms and keeps its icons, error state and password
 * visibility in step. The constructor picks a plain or password line edit, sets input method hints
 * by kind, and adds the leading icon. For passwords it also adds the eye toggle, then draws the
 * icons once. setTextHidden is the one place that changes visibility: the toggled signals of both
 * the action and its button lead there, and it updates the edit, the action's checked state and
 * the eye icon. An event filter on the edit turns Enter into a move to the next field when one is
 * set.
 */
#include "app/features/authentication/ui/auth_text_field.h"

#include "app/features/authentication/ui/locale/authentication_strings.h"
#include "app/features/authentication/ui/password_edit.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/focus_ring.h"
#include "platform/widgets/line_edit_icon.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int fieldIconSize = 20;

// The style sheet reads dynamic properties only when it polishes, so after pError changes the edit
// is unpolished and polished again to take the new look.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

PAuthTextField::PAuthTextField(const QString &objectName, Kind kind, PAppIcons::Kind icon, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_iconKind(icon)
{
    setObjectName(objectName + QStringLiteral("Box"));

    m_label = new QLabel(this);
    m_label->setObjectName(objectName + QStringLiteral("Label"));
    m_label->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_label, PTextTheme::Style::LabelLarge);
    PTypography::setWeight(m_label, 600);

    // A password's line edit tells assistive technology nothing of its characters.
    m_edit = kind == Kind::Password ? new PPasswordEdit(this) : new QLineEdit(this);
    m_edit->setObjectName(objectName);
    m_edit->setMinimumHeight(46);
    // The buddy lets the label's mnemonic move the focus to the edit.
    m_label->setBuddy(m_edit);
    // Email limits the on-screen keyboard to address characters, and Password marks the text
    // hidden and sensitive. Both turn off auto-capitals and prediction; Name only turns off
    // prediction, and Text leaves the hints empty.
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (kind) {
    case Kind::Email:
        hints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
        break;
    case Kind::Password:
        hints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
        break;
    case Kind::Name:
        hints = Qt::ImhNoPredictiveText;
        break;
    case Kind::Text:
        break;
    }
    m_edit->setInputMethodHints(hints);
    // The filter lets setNextField take Enter before the edit itself sees it.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::returnPressed, this, &PAuthTextField::returnPressed);

    m_leading = new PLineEditIcon(m_edit);
    m_leading->setObjectName(objectName + QStringLiteral("Icon"));
    if (kind == Kind::Password) {
        // The eye is a toggle, on while the text shows: a screen reader hears its one name and
        // whether it is on, as with a desktop's password peek.
        m_visibility = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_visibility->setObjectName(objectName + QStringLiteral("Visibility"));
        m_visibility->setCheckable(true);
        // Clicking the eye fires toggled on both the action and its button. setTextHidden ignores
        // calls that change nothing, so only the first one takes effect.
        connect(m_visibility, &QAction::toggled, this, [this](bool shown) { setTextHidden(!shown); });
        // The eye is a stop for Tab right after its field (Space shows or hides the text), ringed
        // while the keyboard is on it.
        for (QObject *shown : m_visibility->associatedObjects()) {
            if (auto *button = qobject_cast<QAbstractButton *>(shown)) {
                button->setObjectName(objectName + QStringLiteral("VisibilityButton"));
                button->setFocusPolicy(Qt::TabFocus);
                m_visibilityRing = new PFocusRing(button);
                // Assistive technology's Toggle checks the button itself, without the action.
                connect(button, &QAbstractButton::toggled, this, [this](bool on) { setTextHidden(!on); });
            }
        }
    }

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(objectName + QStringLiteral("Error"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    PTypography::setStyle(m_errorLabel, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_errorLabel, PTypography::TextColor::Error);
    m_errorLabel->setContentsMargins(4, 0, 0, 0);
    m_errorLabel->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_errorLabel);

    renderIcons();
}

QString PAuthTextField::text() const
{
    return m_edit->text();
}

void PAuthTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

void PAuthTextField::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString PAuthTextField::labelText() const
{
    return m_label->text();
}

void PAuthTextField::setPlaceholder(const QString &placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

void PAuthTextField::setError(const std::optional<QString> &error)
{
    // Setting the same value returns early and skips the repolish.
    if (m_error == error)
        return;
    m_error = error;
    // An absent error clears the text and hides the label, and the edit's pError property mirrors
    // has_value for the style sheet.
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    m_edit->setProperty("pError", error.has_value());
    repolish(m_edit);
}

void PAuthTextField::setTextHidden(bool hidden)
{
    // Only Password fields have a PPasswordEdit and an eye action, so the cast and the setChecked
    // below are reached only for that kind.
    if (m_kind != Kind::Password || m_hidden == hidden)
        return;
    m_hidden = hidden;
    static_cast<PPasswordEdit *>(m_edit)->setTextShown(!hidden);
    // This keeps the eye's checked state in step when the change comes from code or from the
    // button rather than the action.
    m_visibility->setChecked(!hidden);
    renderIcons();
}

void PAuthTextField::renderIcons()
{
    const QColor color = PColors::textSecondary(this);
    const qreal ratio = devicePixelRatioF();
    // Icons are built afresh on each call, so new colours and pixel ratios are picked up.
    m_leading->setIcon(PAppIcons::icon(m_iconKind, fieldIconSize, color, ratio));
    if (m_visibilityRing)
        m_visibilityRing->setColor(PColors::primary(this));
    if (m_visibility) {
        // An open eye while the text is hidden, a crossed-out eye while it is shown. Its name and
        // tool tip stay "Show password", on or off: the state says which.
        m_visibility->setIcon(PAppIcons::icon(m_hidden ? PAppIcons::Kind::Visibility : PAppIcons::Kind::VisibilityOff,
                                              fieldIconSize, color, ratio));
        const QString name = PAuthenticationStrings::tr(PAuthenticationStrings::showPassword, this);
        m_visibility->setToolTip(name);
        // The same translated name goes onto each button of the eye action.
        for (QObject *shown : m_visibility->associatedObjects()) {
            if (auto *button = qobject_cast<QAbstractButton *>(shown))
                PAccessibleName::setToolTip(button, name);
        }
    }
}

void PAuthTextField::setNextField(QWidget *next)
{
    // The QPointer turns null if the next widget is destroyed, and Enter then passes on as if no
    // next field were set.
    m_next = next;
}

bool PAuthTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in this field's own edit are handled, and only while a next field is set;
    // everything else goes to the base filter.
    if (watched == m_edit && event->type() == QEvent::KeyPress && m_next) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (PSubmitOnEnter::isSubmitKey(key)) {
            key->accept();
            // The next field gets focus as if reached with Tab. Returning true keeps Enter from
            // reaching the edit, so returnPressed is not emitted.
            m_next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PAuthTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A language change translates the eye's name again, and palette or style changes recolour the
    // icons.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LanguageChange)
        renderIcons();
}
