/*
 * Builds the widgets the insights screens show for their shared states: a centred spinner, an
 * error panel, a card for a missing summary, and the delete tool button. Each function creates a
 * new widget parented to the widget it is given, sets an object name to find it by, and returns it
 * for the caller to place; that widget also supplies the translation context.
 */
#include "app/features/insights/ui/insights_state_views.h"

#include "app/features/insights/ui/insights_widgets.h"
#include "app/features/insights/ui/locale/insights_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/error_state.h"
#include "app/utils/app_error.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/spinner.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace PInsightsStateViews {

QWidget *loading(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("insightsLoading"));
    auto *layout = new QVBoxLayout(box);
    // Equal stretches above and below keep the spinner in the vertical middle however tall the box
    // grows.
    layout->addStretch(1);
    layout->addWidget(new PSpinner(box), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

QWidget *loadError(QWidget *context, const std::exception_ptr &error, std::function<void()> retry)
{
    // The general try-again text is passed as the fallback message for an error with none to read,
    // and retry is handed to the panel for its button.
    auto *panel = new PErrorState(PInsightsStrings::tr(PInsightsStrings::couldNotLoadAiInsights, context),
                                  PAppError::readMessage(error, PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, context)),
                                  QStringLiteral("Try Again"), std::move(retry), context);
    panel->setObjectName(QStringLiteral("insightsError"));
    return panel;
}

QWidget *notFound(QWidget *context)
{
    auto *card = new QFrame(context);
    card->setObjectName(QStringLiteral("insightsNotFound"));
    // The role property marks the frame as a card for the theme style sheet.
    card->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("card"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    QLabel *text = PInsightsWidgets::plainLabel(PInsightsStrings::tr(PInsightsStrings::summaryNotFound, context), card);
    text->setAlignment(Qt::AlignCenter);
    PTypography::setStyle(text, PTextTheme::Style::BodyLarge);
    layout->addWidget(text);
    return card;
}

QToolButton *deleteButton(QWidget *context)
{
    auto *button = new QToolButton(context);
    button->setObjectName(QStringLiteral("summaryDelete"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(22, 22));
    // The icon is drawn at 22 px to match the icon size, in the error colour of the context's dark
    // or light scheme, at its device pixel ratio.
    button->setIcon(PAppIcons::icon(PAppIcons::Kind::Delete, 22, PColorScheme::of(PColors::isDark(context)).error,
                                    context->devicePixelRatioF()));
    PAccessibleName::setToolTip(button, PInsightsStrings::tr(PInsightsStrings::deleteSummaryTooltip, context));
    return button;
}

} // namespace PInsightsStateViews
