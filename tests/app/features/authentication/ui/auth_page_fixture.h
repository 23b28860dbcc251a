#pragma once

// Shared set-up of the account page tests: the fake backend and its data source for the whole
// executable, and per test a signed-out session, a fresh container and a recording navigation.

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/auth_state.h"

#include "app/providers/core_providers.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/backend/auth_client.h"

#include "support/devserver_launcher.h"
#include "support/find_required.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include "../auth_test_support.h"

#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>

// PAuthState's own toString (a QString) hides QTest's; compare the text forms.
#define QCOMPARE_STATE(actual, expected) QCOMPARE(::toString(actual), ::toString(expected))

namespace PAuthUiTest {

using RecordingNavigation = PRecordingNavigation;

struct Fixture
{
    PTestLog log;
    std::optional<PTestBackend> backend;
    std::unique_ptr<PTestContainer> app;
    RecordingNavigation navigation;

    void initTestCase() { backend.emplace(log.logger); }

    // A signed-out session, an empty log and a container whose auth notifier has heard the latest
    // auth event (the event stream replays it on the next turn).
    void init()
    {
        backend->reset();
        log.clear();
        navigation = RecordingNavigation();
        app = std::make_unique<PTestContainer>(PTestContainerOptions{.supabase = backend->supabase()}, &log);
        app->get().read(authNotifierProvider);
        QTest::qWait(0);
    }

    void cleanup() { app.reset(); }

    void cleanupTestCase()
    {
        if (backend)
            backend->signOut();
        backend.reset();
    }

    ProviderContainer &container() { return app->get(); }
    PAuthState state() { return app->get().read(authNotifierProvider); }
    PFakeBackend &fake() { return backend->fake(); }
    QStringList errors() const { return app->toasts().errors(); }
};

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
    auto *edit = findRequired<QLineEdit>(page, field);
    if (!edit)
        return;
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
}

// ---- The older set-up, kept for tests written against it; new tests use Fixture above.

// The toasts a page showed, from the toast service's log lines ("[UI] error: ...").
inline QStringList toasts(const PTestLog &log, const QString &kind)
{
    QStringList result;
    const QString prefix = QStringLiteral("[UI] ") + kind + QStringLiteral(": ");
    for (const ParlivoLogger::Entry &entry : log.entries) {
        if (entry.message.startsWith(prefix))
            result << entry.message.mid(prefix.size());
    }
    return result;
}

// One local backend and one data source for the whole executable.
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
        PTestDataSourceSetup setup;
        setup.url = server->url();
        setup.anonKey = server->anonKey();
        setup.storage = storage;
        setup.deepLinks = deepLinks;
        supabase = PTestDataSource::make(setup, logger);
        return true;
    }

    void signOut()
    {
        if (supabase)
            PTestWait::settle(supabase->auth().signOut(PAuthClient::SignOutScope::Local));
    }

    bool signIn(const QString &email, const QString &password)
    {
        return PTestWait::settle(supabase->auth().signInWithPassword(email, password)).succeeded();
    }
};

inline std::unique_ptr<ProviderContainer> makeContainer(const Backend &backend, const PTestLog &log,
                                                        const std::shared_ptr<PSharedPrefsDataSource> &prefs)
{
    auto toastService = std::make_shared<PMessageToast>(
        log.logger, PToast::Timing{std::chrono::milliseconds(60000), std::chrono::milliseconds(0)});
    return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        loggerProvider.overrideWithValue(log.logger),
        supabaseDataSourceProvider.overrideWithValue(backend.supabase),
        sharedPrefsDataSourceProvider.overrideWithValue(prefs),
        messageToastProvider.overrideWithValue(toastService),
    });
}

} // namespace PAuthUiTest
