#pragma once

#include "app/ui/widgets/placeholder_page.h"

#include <QString>

class PNavigation;

// One guest feedback on narrow windows ("/feedback/:id"). Shows the section's frame until the
// feedback area arrives.
class FeedbackDetailPage : public PPlaceholderPage
{
    Q_OBJECT

public:
    FeedbackDetailPage(ProviderContainer &container, PNavigation &navigation, QString feedbackId, QWidget *parent = nullptr);

    const QString &feedbackId() const { return m_feedbackId; }

private:
    QString m_feedbackId;
};
