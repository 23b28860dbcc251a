#pragma once

// Shared set-up of the account page tests: the fake backend and its data source for the whole
// executable, and per test a signed-out session, a fresh container and a recording navigation.

#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/authentication/domain/auth_state.h"

#include "app/providers/core_providers.h"
#include "platform/backend/auth_client.h"

#include "support/find_required.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include "support/test_log.h"

#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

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
        PTestWait::settleEvents();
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

} // namespace PAuthUiTest
