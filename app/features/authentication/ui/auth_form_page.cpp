#include "app/features/authentication/ui/auth_form_page.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/submit_on_enter.h"
#include "app/ui/widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PAuthFormPage::PAuthFormPage(ProviderContainer &container, PNavigation &navigation, const QString &prefix,
                             QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_prefix(prefix)
{
    setObjectName(prefix + QStringLiteral("Page"));
    m_formWidget = new QWidget;
    m_formWidget->setObjectName(prefix + QStringLiteral("Form"));
    m_column = new QVBoxLayout(m_formWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void PAuthFormPage::finishForm(int gap, const QString &footerText, const QString &footerButton)
{
    // Made after the page's fields, so the tab order runs from the fields to the buttons.
    m_submit = new PBusyButton(m_prefix + QStringLiteral("SubmitButton"), m_formWidget);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!isBusy())
            submit();
    });
    // A long question on a narrow window ("Sie haben noch kein Konto?") takes a second line
    // beside its button rather than widen the form past the window.
    m_footerText = new PWrapLabel(m_formWidget);
    m_footerText->setObjectName(footerText);
    m_footerText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PTypography::setStyle(m_footerText, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_footerText, PTypography::TextColor::Secondary);
    m_footerButton = textButton(footerButton, m_formWidget);

    m_column->addSpacing(gap);
    m_column->addWidget(m_submit);
    m_column->addSpacing(16);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(0);
    footer->addStretch(1);
    footer->addWidget(m_footerText);
    footer->addWidget(m_footerButton);
    footer->addStretch(1);
    m_column->addLayout(footer);

    // Enter in the last field (or anywhere but a field that moves on to the next) submits.
    m_form = new PSubmitOnEnter(m_formWidget, [this] {
        if (!isBusy())
            submit();
    });
    m_frame = new PAuthFrame(m_form, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

bool PAuthFormPage::renderBusy()
{
    const bool busy = watcher().watch(authNotifierProvider) == PAuthState::loading;
    m_submit->setBusy(busy);
    m_footerButton->setEnabled(!busy);
    m_form->setSubmitEnabled(!busy);
    return busy;
}

bool PAuthFormPage::isBusy() const
{
    return container().read(authNotifierProvider) == PAuthState::loading;
}

QPushButton *PAuthFormPage::textButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
