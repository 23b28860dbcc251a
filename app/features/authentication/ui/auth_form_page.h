#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

class PAuthFrame;
class PBusyButton;
class PNavigation;
class PSubmitOnEnter;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame of the sign-in and registration pages: the page's form in the account frame, its main
// button and, 16 pixels below it, the centred line that leads to the other page ("Don't have an
// account? Register"). The main button and Enter in the form submit. The page is busy while the
// authentication state is loading (any sign-in, sign-up or sign-out running): then the main
// button shows its progress, the line's button is disabled and Enter submits nothing.
//
// Object names: "<prefix>Page", "<prefix>Form", "<prefix>SubmitButton".
class PAuthFormPage : public PScreen
{
    Q_OBJECT

public:
    PAuthFrame *frame() const { return m_frame; }

protected:
    PAuthFormPage(ProviderContainer &container, PNavigation &navigation, const QString &prefix, QWidget *parent);

    // The page's own part of the form, top to bottom; then finishForm() once.
    QWidget *form() const { return m_formWidget; }
    QVBoxLayout *formColumn() const { return m_column; }
    // Adds the main button `gap` pixels below the page's part, then the line below it (the label
    // `footerText` and the text button `footerButton`), and puts the form into the frame.
    void finishForm(int gap, const QString &footerText, const QString &footerButton);

    // Validates and sends the form; runs only while the page is not busy.
    virtual void submit() = 0;

    // Watches the authentication state and shows whether the page is busy; part of render().
    bool renderBusy();
    // Whether a sign-in, sign-up or sign-out is running now (not as of the last render: a second
    // Enter in the same turn finds the first one running).
    bool isBusy() const;

    PNavigation &navigation() const { return m_navigation; }
    PBusyButton *submitButton() const { return m_submit; }
    QLabel *footerText() const { return m_footerText; }
    QPushButton *footerButton() const { return m_footerButton; }

    // A button in the text style.
    static QPushButton *textButton(const QString &objectName, QWidget *parent);

private:
    PNavigation &m_navigation;
    QString m_prefix;
    PAuthFrame *m_frame = nullptr;
    QWidget *m_formWidget = nullptr;
    QVBoxLayout *m_column = nullptr;
    PSubmitOnEnter *m_form = nullptr;
    PBusyButton *m_submit = nullptr;
    QLabel *m_footerText = nullptr;
    QPushButton *m_footerButton = nullptr;
};
