/*
 * Builds the onboarding step that asks for the number of tables: a labelled digit field, a preview
 * card with a fixed pool of chips, a note, and Continue and Skip buttons in one column. The
 * constructor creates every widget once, and render() then fills in the translated texts and theme
 * colours and ends by calling renderChips(). renderChips() also runs on every edit of the field.
 * It asks POnboardingTableCount::previewChips how many chips the current text gives, shows that
 * many from the pool and hides the rest. Continue is requested by the button or by Enter in the
 * field; Skip only by its button.
 */
#include "app/features/onboarding/ui/onboarding_tables_step.h"

#include "app/features/onboarding/domain/onboarding_table_count.h"
#include "app/features/onboarding/ui/locale/onboarding_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/line_edit_icon.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OnboardingTablesStep::OnboardingTablesStep(QWidget *parent)
    : PScreen(parent)
{
    setObjectName(QStringLiteral("onboardingTablesStep"));
    // The column has no margins or spacing of its own, so every gap between items comes from the
    // explicit addSpacing calls below.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("onboardingTableCountLabel"));
    m_label->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_label, PTextTheme::Style::LabelLarge);
    PTypography::setWeight(m_label, 600);
    column->addWidget(m_label);
    column->addSpacing(8);

    // The field starts at the initial count, so the first render() already shows the matching
    // number of chips.
    m_field = new QLineEdit(QString::number(POnboardingTableCount::initial), this);
    m_field->setObjectName(QStringLiteral("onboardingTableCountField"));
    m_field->setMinimumHeight(46);
    // No validator is set here, so this is only a hint to input methods. Any typed text still
    // reaches renderChips and previewChips.
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Making the field the label's buddy sends the label's mnemonic focus to the field.
    m_label->setBuddy(m_field);
    m_icon = new PLineEditIcon(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &OnboardingTablesStep::continueRequested);
    // Each text change re-runs only renderChips, not the full render(), so the preview follows
    // typing without resetting other texts.
    connect(m_field, &QLineEdit::textChanged, this, &OnboardingTablesStep::renderChips);
    column->addWidget(m_field);
    column->addSpacing(18);

    m_preview = new QWidget(this);
    m_preview->setObjectName(QStringLiteral("onboardingTablePreview"));
    // A plain QWidget paints no style-sheet background unless this attribute is set, and render()
    // gives it a background and a rounded border.
    m_preview->setAttribute(Qt::WA_StyledBackground, true);
    auto *previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(16, 14, 16, 16);
    previewColumn->setSpacing(10);
    m_previewLabel = new QLabel(m_preview);
    m_previewLabel->setObjectName(QStringLiteral("onboardingPreviewLabel"));
    m_previewLabel->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_previewLabel, PTextTheme::Style::LabelLarge);
    PTypography::setWeight(m_previewLabel, 700);
    previewColumn->addWidget(m_previewLabel);
    auto *chipBox = new QWidget(m_preview);
    auto *chips = new PFlowLayout(chipBox, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    // The pool is built once at maximumPreviewChips. renderChips only toggles visibility, so the
    // preview never holds more chips than this, whatever count is typed.
    for (int i = 0; i < POnboardingTableCount::maximumPreviewChips; ++i) {
        auto *chip = new PChip(chipBox);
        chip->setObjectName(QStringLiteral("onboardingTableChip"));
        // Chips only display: they take no focus, and mouse events pass through them.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A hidden chip keeps its place: the preview keeps its height while the owner types the
        // count, so the buttons under it do not move under the pointer.
        QSizePolicy policy = chip->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        chip->setSizePolicy(policy);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    previewColumn->addWidget(chipBox);
    column->addWidget(m_preview);
    column->addSpacing(14);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("onboardingTablesNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    PTypography::setStyle(m_note, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_note, PTypography::TextColor::Secondary);
    column->addWidget(m_note);
    column->addSpacing(24);

    m_continue = new QPushButton(this);
    m_continue->setObjectName(QStringLiteral("onboardingTablesContinue"));
    m_continue->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_continue->setCursor(Qt::PointingHandCursor);
    m_continue->setMinimumHeight(48);
    connect(m_continue, &QPushButton::clicked, this, &OnboardingTablesStep::continueRequested);
    column->addWidget(m_continue);
    column->addSpacing(8);
    m_skip = new QPushButton(this);
    m_skip->setObjectName(QStringLiteral("onboardingTablesSkip"));
    m_skip->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setMinimumHeight(44);
    connect(m_skip, &QPushButton::clicked, this, &OnboardingTablesStep::skipRequested);
    column->addWidget(m_skip);
    column->addStretch(1);

    followTheme();
    // render() runs last, after every widget exists, because it sets texts and colours on all of
    // them and then sizes the chip preview.
    render();
}

// isHidden rather than isVisible reports the chips renderChips left shown, even while the step
// itself is off screen.
QStringList OnboardingTablesStep::chipLabels() const
{
    QStringList labels;
    for (const PChip *chip : m_chips) {
        if (!chip->isHidden())
            labels.append(chip->text());
    }
    return labels;
}

void OnboardingTablesStep::render()
{
    m_label->setText(POnboardingStrings::tr(POnboardingStrings::numberOfTables, this));
    m_field->setAccessibleName(m_label->text());
    // The icon is rebuilt on every render from the theme's secondary text colour and the current
    // device pixel ratio, so it follows theme and screen changes.
    m_icon->setIcon(PAppIcons::icon(PAppIcons::Kind::QrCode, 20, PColors::textSecondary(this), devicePixelRatioF()));
    m_previewLabel->setText(POnboardingStrings::tr(POnboardingStrings::previewLabel, this));
    // The ID selector matches only the preview widget itself, so the child labels and chips do not
    // inherit its border or radius.
    m_preview->setStyleSheet(QStringLiteral("#onboardingTablePreview { background-color: %1; border: 1px solid %2; "
                                            "border-radius: 16px; }")
                                 .arg(PThemeStyleSheet::css(PColors::cardSurface(this)),
                                      PThemeStyleSheet::css(PColors::border(this))));
    // Every chip gets the same soft primary fill and border with a primary label, including chips
    // that are currently hidden.
    for (PChip *chip : m_chips) {
        chip->setBackground(PColors::primarySoft(this));
        chip->setBorderColor(PColors::primarySoft(this));
        chip->setLabelColor(PColors::primary(this));
    }
    m_note->setText(POnboardingStrings::tr(POnboardingStrings::qrManagementLaterNote, this));
    m_continue->setText(POnboardingStrings::tr(POnboardingStrings::continueButton, this));
    m_skip->setText(POnboardingStrings::tr(POnboardingStrings::skipTableSetupButton, this));
    renderChips();
}

void OnboardingTablesStep::renderChips()
{
    // For example, if previewChips returns 3, chips 0 to 2 stay visible and chips 3 and up are
    // hidden, while each keeps its place through the retained size policy.
    const int shown = POnboardingTableCount::previewChips(m_field->text());
    for (int i = 0; i < m_chips.size(); ++i) {
        PChip *chip = m_chips.at(i);
        // Labels are set for hidden chips too, with 1-based numbers (chip i shows n = i + 1), so a
        // chip already has its text when a later edit shows it.
        chip->setText(POnboardingStrings::trArgs(POnboardingStrings::tableChipLabel, this, {{QStringLiteral("n"), i + 1}}));
        chip->setVisible(i < shown);
    }
}
