/*
 * Lays out the name step as label, field, a row with the error and the length counter, a tip, and
 * "Continue". The button's click and Enter in the field both emit continueRequested. The step
 * never checks the name itself. The page reads name() and calls setError with the rule's text, or
 * with none to clear it. render() fills the translated texts, the field's icon and the tip's
 * tinted background.
 */
#include "app/features/onboarding/ui/onboarding_name_step.h"

#include "app/features/onboarding/ui/locale/onboarding_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/length_counter.h"
#include "platform/widgets/line_edit_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OnboardingNameStep::OnboardingNameStep(QWidget *parent)
    : PScreen(parent)
{
    setObjectName(QStringLiteral("onboardingNameStep"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("onboardingNameLabel"));
    m_label->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_label, PTextTheme::Style::LabelLarge);
    PTypography::setWeight(m_label, 600);
    column->addWidget(m_label);
    column->addSpacing(8);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("onboardingNameField"));
    m_field->setMinimumHeight(46);
    // Asks input methods not to offer predictive suggestions for the restaurant's name.
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText);
    // With the label as buddy, the label's mnemonic moves focus to the field.
    m_label->setBuddy(m_field);
    // The icon widget is attached to the field itself, not to the step's layout.
    m_icon = new PLineEditIcon(m_field);
    // Enter and the Continue button emit the same signal, so the page runs one check for both.
    connect(m_field, &QLineEdit::returnPressed, this, &OnboardingNameStep::continueRequested);
    column->addWidget(m_field);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("onboardingNameFieldError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(4, 6, 0, 0);
    PTypography::setStyle(m_error, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_error, PTypography::TextColor::Error);
    // Hidden until setError is given a text, so the row below the field shows only the counter at
    // first.
    m_error->hide();
    // The counter watches m_field against PLengthCounter::maxNameLength.
    auto *counter = new PLengthCounter(m_field, PLengthCounter::maxNameLength, this);
    counter->setContentsMargins(8, 6, 4, 0);
    auto *below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    // The error takes all spare width (stretch 1) and wraps. The counter keeps its size at the
    // right, and both align to the top.
    below->addWidget(m_error, 1, Qt::AlignTop);
    below->addWidget(counter, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(below);
    column->addSpacing(18);

    m_tip = new QLabel(this);
    m_tip->setObjectName(QStringLiteral("onboardingNameTip"));
    m_tip->setTextFormat(Qt::PlainText);
    m_tip->setWordWrap(true);
    PTypography::setStyle(m_tip, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_tip, PTypography::TextColor::Secondary);
    column->addWidget(m_tip);
    column->addSpacing(24);

    m_continue = new QPushButton(this);
    m_continue->setObjectName(QStringLiteral("onboardingNameContinue"));
    m_continue->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_continue->setCursor(Qt::PointingHandCursor);
    m_continue->setMinimumHeight(48);
    connect(m_continue, &QPushButton::clicked, this, &OnboardingNameStep::continueRequested);
    column->addWidget(m_continue);
    column->addStretch(1);

    followTheme();
    render();
}

QString OnboardingNameStep::name() const
{
    // Untrimmed; the page trims before its emptiness check and before creating the restaurant.
    return m_field->text();
}

void OnboardingNameStep::setError(const std::optional<QString> &error)
{
    // value_or clears any old text when the error is removed, so a hidden label holds no stale
    // message.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void OnboardingNameStep::render()
{
    m_label->setText(POnboardingStrings::tr(POnboardingStrings::restaurantName, this));
    // Set after the label's text, so the field's accessible name is always the translated label of
    // this render.
    m_field->setAccessibleName(m_label->text());
    m_icon->setIcon(PAppIcons::icon(PAppIcons::Kind::Storefront, 20, PColors::textSecondary(this), devicePixelRatioF()));
    m_tip->setText(POnboardingStrings::tr(POnboardingStrings::restaurantDetailsTip, this));
    // Radius and padding are fixed; only the background colour is looked up on each render.
    m_tip->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 14px; padding: 14px 16px; }")
                             .arg(PThemeStyleSheet::css(PColors::primarySoft(this))));
    m_continue->setText(POnboardingStrings::tr(POnboardingStrings::continueButton, this));
}
