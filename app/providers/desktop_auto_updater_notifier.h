#pragma once

#include "app/providers/desktop_auto_updater_state.h"
#include "platform/async/shared_future.h"
#include "platform/state/notifier.h"

#include <QString>

#include <QCoro/QCoroTask>

// Starts the host's update framework once: on build it hands the framework the feed address and
// the hourly schedule (through autoUpdaterClientProvider) without waiting, and keeps that pending
// initialisation. checkForUpdates waits for it and then asks for an interactive check; after a
// failed initialisation (not retried) it does nothing. Failures are only logged.
class DesktopAutoUpdaterNotifier : public Notifier<DesktopAutoUpdaterState>
{
public:
    DesktopAutoUpdaterNotifier();
    // feedUrl: the address to use instead of the configured one.
    explicit DesktopAutoUpdaterNotifier(QString feedUrl);
    ~DesktopAutoUpdaterNotifier() override;

    DesktopAutoUpdaterState build() override;

    // Never fails.
    QCoro::Task<void> checkForUpdates();

    bool isInitialized() const { return m_initialized; }
    // The pending (or finished) initialisation; invalid before build.
    PSharedFuture<void> pendingInitialization() const { return m_pending; }

    // The feed in the backend's public storage: the backend URL without one trailing "/", then
    // "/storage/v1/object/public/parlivo_public/downloads/appcast-", the platform and ".xml".
    static QString feedUrlFor(const QString &backendUrl, const QString &platform = QStringLiteral("macos"));
    // The configured feed location (the appcast build setting), else feedUrlFor(the backend URL).
    static QString configuredFeedUrl();
    // "macos" and "windows" update through the desktop auto-updater.
    static bool isSupportedPlatform(const QString &platform);

private:
    QCoro::Task<void> initialize(QString feedUrl, PPromise<void> done);

    QString m_feedUrlOverride;
    PSharedFuture<void> m_pending;
    bool m_initialized = false;
};
