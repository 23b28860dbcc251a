#include "app/features/onboarding/ui/onboarding_page.h"

#include "app/features/restaurant/ui/add_restaurant_flow.h"
#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/app_logo.h"
#include "platform/async/async.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

OnboardingPage::OnboardingPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("onboardingPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new PAppLogo(64, 16, this), 0, Qt::AlignHCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("onboardingTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);
    column->addWidget(m_title);
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("onboardingAddRestaurant"));
    m_add->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QPushButton::clicked, this, &OnboardingPage::addRestaurant);
    column->addWidget(m_add, 0, Qt::AlignHCenter);
    column->addStretch(1);
    render();
}

void OnboardingPage::render()
{
    m_title->setText(PRestaurantStrings::tr(PRestaurantStrings::addRestaurantTitle, this));
    m_add->setText(PRestaurantStrings::tr(PRestaurantStrings::addRestaurant, this));
}

void OnboardingPage::addRestaurant()
{
    PAsync::fireAndForget(addFirstRestaurant());
}

QCoro::Task<void> OnboardingPage::addFirstRestaurant()
{
    const QPointer<OnboardingPage> self(this);
    auto flow = runAddRestaurantFlow(this, container());
    const std::optional<RestaurantModel> created = co_await std::move(flow);
    // The new restaurant is current now; the redirect lets the owner into the shell.
    if (self && created)
        m_navigation.go(QStringLiteral("/"));
}
