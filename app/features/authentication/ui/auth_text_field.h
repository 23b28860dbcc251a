#pragma once

#include "app/ui/design/app_icons.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PFocusRing;
class PLineEditIcon;
class QAction;
class QLabel;
class QLineEdit;

// A labelled single-line field of the account forms: the label above, the field with a leading
// icon, and the rule's text under it while the last validation found the value invalid.
// A password field hides its text and has a trailing eye, a toggle that shows the text while it
// is on; its text is never shown, logged or offered to the clipboard or the system's selection
// while hidden (a selection made while it showed is given up as the eye goes off and as the
// field's page is left), and never told to assistive technology (PPasswordEdit).
//
// The field itself carries the given object name; the eye action is "<name>Visibility" (its
// button "<name>VisibilityButton", a stop for Tab after the field) and the error label
// "<name>Error".
class PAuthTextField : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Text, Email, Name, Password };

    PAuthTextField(const QString &objectName, Kind kind, PAppIcons::Kind icon, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

    void setLabel(const QString &label);
    void setPlaceholder(const QString &placeholder);
    QString labelText() const;

    // The rule's text under the field; nothing clears it.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return m_error; }

    // Password fields only: whether the text is hidden (on at first).
    bool isTextHidden() const { return m_hidden; }
    void setTextHidden(bool hidden);
    QAction *visibilityAction() const { return m_visibility; }

    // The keyboard's "next" action: Enter in this field moves the focus to `next` and goes no
    // further (it does not submit the form). Without it, Enter travels on to the form.
    void setNextField(QWidget *next);

Q_SIGNALS:
    // Enter pressed in the field (it then travels on to the form).
    void returnPressed();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderIcons();

    Kind m_kind;
    PAppIcons::Kind m_iconKind;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_errorLabel = nullptr;
    PLineEditIcon *m_leading = nullptr;
    QAction *m_visibility = nullptr;
    PFocusRing *m_visibilityRing = nullptr;
    QPointer<QWidget> m_next;
    std::optional<QString> m_error;
    bool m_hidden = true;
};
