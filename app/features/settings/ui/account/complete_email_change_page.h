#pragma once

#include "app/features/settings/ui/account/account_link_page.h"

// The page of the link sent to the new address ("/complete-email-change?token=..."). It completes
// the change on its own, once, right after it is first shown, and offers no retry. A later link
// with another token completes that one the same way; the outcome of the old one is not shown.
//
// Object names: "emailChangeCompleteProgress", "emailChangeCompleteIcon",
// "emailChangeCompleteMessage", "emailChangeCompleteButton".
class PCompleteEmailChangePage : public PAccountLinkPage
{
    Q_OBJECT

public:
    PCompleteEmailChangePage(ProviderContainer &container, PNavigation &navigation, QUrl location = {},
                             QWidget *parent = nullptr);
    ~PCompleteEmailChangePage() override;

    bool isProcessing() const { return phase() == Phase::processing; }
    bool hasSucceeded() const { return phase() == Phase::succeeded; }

    void render() override;

private:
    QCoro::Task<void> operation(QString token) override;
    QString failureFallback() const override;
    QString invalidToken() const override;
};
