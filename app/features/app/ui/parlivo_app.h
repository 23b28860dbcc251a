#pragma once

#include "app/ui/widgets/screen.h"

#include <memory>
#include <optional>

class PRouter;

// The application root: starts the desktop updater, follows the design, the interface language and
// the theme mode, keeps the deep-link notifier alive and shows the router's pages.
class ParlivoApp : public PScreen
{
    Q_OBJECT
public:
    explicit ParlivoApp(ProviderContainer &container, QWidget *parent = nullptr);

    void render() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<bool> m_appliedDark;
    QString m_appliedLocaleTag;
    std::shared_ptr<PRouter> m_router;
};
