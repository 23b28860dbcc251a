#pragma once

#include "platform/state/provider_watcher.h"

#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class PRouter;

// The application root: starts the desktop updater, follows the design, the interface language and
// the theme mode, keeps the deep-link notifier alive and shows the router's pages.
class ParlivoApp : public QWidget
{
    Q_OBJECT
public:
    explicit ParlivoApp(ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();

    ProviderContainer &m_container;
    ProviderWatcher m_watcher;
    std::optional<bool> m_appliedDark;
    QString m_appliedLocaleTag;
    std::shared_ptr<PRouter> m_router;
};
