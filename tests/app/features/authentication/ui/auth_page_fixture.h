#pragma once

// Shared set-up of the account page tests: a navigation stand-in that records every call, one data
// source over the local backend per test executable, and a fresh provider container per test.

#include "../auth_test_support.h"

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/auth_state.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/locale/locale_notifier.h"
#include "platform/backend/auth_client.h"
#include "platform/state/state.h"

#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/recording_navigation.h"
#include "support/task_settle.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>

// PAuthState's own toString (a QString) hides QTest's; compare the text forms.
#define QCOMPARE_STATE(actual, expected) QCOMPARE(::toString(actual), ::toString(expected))

namespace PAuthUiTest {

using RecordingNavigation = PRecordingNavigation;

// The toasts a page showed, from the toast service's log lines ("[UI] error: ...").
inline QStringList toasts(const PAuthTest::LogCapture &log, const QString &kind)
{
    QStringList result;
    const QString prefix = QStringLiteral("[UI] ") + kind + QStringLiteral(": ");
    for (const ParlivoLogger::Entry &entry : log.entries) {
        if (entry.message.startsWith(prefix))
            result << entry.message.mid(prefix.size());
    }
    return result;
}

// One backend and one data source for the whole executable (the backend client is process-wide).
struct Backend
{
    std::unique_ptr<PDevServerLauncher> server;
    std::shared_ptr<PSupabaseDataSource> supabase;
    std::shared_ptr<PFakeDeepLinkPlugin> deepLinks = std::make_shared<PFakeDeepLinkPlugin>();
    std::shared_ptr<PFakeSecureStoragePlugin> storage = std::make_shared<PFakeSecureStoragePlugin>();

    // autoConfirm: sign-ups need no confirmation mail and get a session at once.
    bool start(const ParlivoLoggerPtr &logger, QString *error, const QStringList &serverArguments = {},
               bool autoConfirm = false)
    {
        server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, autoConfirm, serverArguments});
        if (!server->start()) {
            *error = server->errorString();
            return false;
        }
        PSupabaseDataSource::Options options;
        options.backendUrl = server->url();
        options.anonKey = server->anonKey();
        options.secureStorage = storage;
        options.preferences = std::make_shared<PFakePreferencesPlugin>();
        options.deepLinks = deepLinks;
        options.refreshTickInterval = std::chrono::hours(1);
        supabase = std::make_shared<PSupabaseDataSource>(options);
        const auto initialized = PTaskSettle::settle(supabase->initialize(logger));
        if (initialized.error) {
            *error = QString::fromUtf8(PAuthTest::describe(initialized.error));
            return false;
        }
        return true;
    }

    // Leaves no session behind for the next test.
    void signOut()
    {
        if (supabase)
            PTaskSettle::settle(supabase->auth().signOut(PAuthClient::SignOutScope::Local));
    }

    bool signIn(const QString &email, const QString &password)
    {
        const auto settled = PTaskSettle::settle(supabase->auth().signInWithPassword(email, password));
        return settled.done && !settled.error;
    }

    // Follows an e-mailed auth link the way the browser and the portal do and hands the address it
    // leads to over to the application as a deep link.
    bool followAuthLink(const QString &link)
    {
        const QUrl url(link);
        const QByteArray target = url.path(QUrl::FullyEncoded).toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8();
        const PDevServerLauncher::Reply reply = server->request("GET", target);
        const QByteArray location = reply.header("Location");
        if (reply.status != 303 || location.isEmpty())
            return false;
        deepLinks->handleLink(QString::fromUtf8(location));
        return true;
    }
};

// A container for one test: the backend's data source, the log, a quick toast service.
inline std::unique_ptr<ProviderContainer> makeContainer(const Backend &backend, const PAuthTest::LogCapture &log,
                                                        const std::shared_ptr<PSharedPrefsDataSource> &prefs)
{
    const ParlivoLoggerPtr logger = log.logger;
    auto toastService = std::make_shared<PMessageToast>(
        logger, PToast::Timing{std::chrono::milliseconds(60000), std::chrono::milliseconds(0)});
    return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        loggerProvider.overrideWithValue(logger),
        supabaseDataSourceProvider.overrideWithValue(backend.supabase),
        sharedPrefsDataSourceProvider.overrideWithValue(prefs),
        messageToastProvider.overrideWithValue(toastService),
    });
}

inline QUrl location(const QString &path, const QList<QPair<QString, QString>> &query = {})
{
    QUrl url(path);
    QUrlQuery items;
    for (const auto &[key, value] : query)
        items.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(items);
    return url;
}

// Types into the named field of the page.
inline void typeInto(QWidget *page, const QString &field, const QString &text)
{
    auto *edit = page->findChild<QLineEdit *>(field);
    QVERIFY2(edit, qPrintable(field));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace PAuthUiTest
