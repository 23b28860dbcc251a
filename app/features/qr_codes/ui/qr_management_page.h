#pragma once

#include "app/ui/widgets/placeholder_page.h"

#include <QString>

class PNavigation;

// The QR codes section ("/qr-codes"). Tables and card designs arrive with the QR codes area;
// until then it shows the section's frame.
class QRManagementPage : public PPlaceholderPage
{
    Q_OBJECT

public:
    QRManagementPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
};
