/*
 * Builds a rounded, tinted chip that shows one icon and a short bold text, with its colours read
 * from the parent's palette when the chip is made.
 */
#include "app/features/insights/ui/insights_widgets.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace PInsightsWidgets {

QWidget *iconChip(PAppIcons::Kind icon, const QString &text, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    // The object name scopes the style sheet below, so the tint and radius apply to the chip only
    // and do not cascade onto its two labels.
    chip->setObjectName(QStringLiteral("insightsChip"));
    // Without this attribute a plain QWidget does not paint a style-sheet background.
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("QWidget#insightsChip { background-color: %1; border-radius: 12px; }")
                            .arg(PThemeStyleSheet::css(PColors::primarySoft(parent))));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    auto *iconLabel = new QLabel(chip);
    // `parent` must not be null: its device pixel ratio sizes the 16 px pixmap for the screen it
    // sits on.
    iconLabel->setPixmap(PAppIcons::pixmap(icon, 16, PColors::primary(parent), parent->devicePixelRatioF()));
    row->addWidget(iconLabel);
    QLabel *label = plainLabel(text, chip);
    label->setObjectName(QStringLiteral("insightsChipText"));
    label->setWordWrap(false);
    PTypography::setStyle(label, PTextTheme::Style::LabelMedium);
    PTypography::setWeight(label, 700);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(PThemeStyleSheet::css(PColors::primary(parent))));
    row->addWidget(label);
    return chip;
}

} // namespace PInsightsWidgets
