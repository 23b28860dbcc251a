#pragma once

#include "app/ui/widgets/placeholder_page.h"

#include <QString>

class PNavigation;

// The dashboard section ("/"). Its statistics arrive with the dashboard; until then it shows
// the section's frame.
class DashboardPage : public PPlaceholderPage
{
    Q_OBJECT

public:
    DashboardPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
