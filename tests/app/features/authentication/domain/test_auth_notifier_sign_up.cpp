/*
 * Drives AuthNotifier::signUp against a fake backend, building a fresh test container for each
 * test and recording every auth state the notifier publishes through a subscription opened in
 * init. Suite-wide setup pins the preferred locale to en-US, registers a time-zone plugin that
 * reports Europe/Vienna and makes the backend confirm addresses itself; cleanupTestCase undoes the
 * first two. Each test then checks the published states, the stored language preference and the
 * user_settings row that settingsRow fetches over REST with the current session's token, along
 * with what the log holds.
 */
#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "platform/backend/auth_client.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/plugins.h"

#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonArray>

using Level = ParlivoLogger::Level;

namespace {
// Gives the sign-up a fixed time zone so the default settings row's timezone column can be
// compared exactly.
class FixedTimeZonePlugin : public PTimeZonePlugin
{
public:
    QCoro::Task<QString> localTimeZoneName() override { co_return QStringLiteral("Europe/Vienna"); }
};
} // namespace

// Sign-ups against the fake backend that give a session at once (it confirms addresses by itself): the language,
// the newsletter choice and, for a new user, the default settings row are stored.
class TestAuthNotifierSignUp : public QObject
{
    Q_OBJECT

    static inline const QString password = QStringLiteral("secret-pass-123");

private:
    PFakeBackend m_backend;
    // Created anew in init; the data source and preferences log into it, and tests search it for
    // errors and for the password.
    std::unique_ptr<PTestLog> m_log;
    std::shared_ptr<PFakePreferencesPlugin> m_preferences;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PTestContainer> m_container;
    // Optional so cleanup can drop the listener before the container it listens to is destroyed.
    std::optional<ProviderSubscription> m_subscription;
    // String form of each auth state heard, in order; cleared in init so each test sees only its
    // own states.
    QStringList m_states;

    AuthNotifier &notifier() { return m_container->notifier(authNotifierProvider); }
    QString localeTag() { return PLocalization::localeTag(m_container->read(localeNotifierProvider)); }

    QJsonObject settingsRow()
    {
        // With no session this returns an empty object without calling the backend.
        const auto session = m_supabase->auth().currentSession();
        if (!session)
            return {};
        // The query carries no filter of its own; the request only carries the session's access
        // token, and the first element of the reply is taken.
        const auto reply = m_backend.call("GET", QStringLiteral("/rest/v1/user_settings?select=*"), {}, session->accessToken);
        return reply.array().first().toObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        LocaleNotifier::setPreferredLocalesOverride([] { return QList<PLocale>{PLocale(u"en", u"US")}; });
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName),
                                                   std::make_shared<FixedTimeZonePlugin>());
        m_backend.setAutoConfirm(true);
    }

    void init()
    {
        m_log = std::make_unique<PTestLog>();
        PTestDataSourceSetup setup;
        setup.url = m_backend.url();
        setup.anonKey = m_backend.anonKey();
        m_supabase = PTestDataSource::make(setup, m_log->logger);
        m_preferences = std::make_shared<PFakePreferencesPlugin>();
        m_container = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_supabase, .prefs = PTestContainer::makePrefs(m_log->logger, m_preferences)},
            m_log.get());
        m_states.clear();
        // Listening before any test action means the loading state published during sign-up is
        // caught, not only the final one.
        m_subscription.emplace(m_container->listen(authNotifierProvider,
                                                   [this](const PAuthState &next) { m_states.append(toString(next)); }));
    }

    void cleanup()
    {
        // The subscription goes first, then the container, and the data source is disposed last
        // because the container was built holding it.
        m_subscription.reset();
        m_container.reset();
        PTestDataSource::dispose(m_supabase);
    }

    void cleanupTestCase()
    {
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName));
        LocaleNotifier::setPreferredLocalesOverride({});
    }

    void newUserGetsLanguageNewsletterAndDefaults()
    {
        // Starting from unauthenticated, so the states compared later come only from the sign-up.
        QCOMPARE(toString(m_container->read(authNotifierProvider)), toString(PAuthState::unauthenticated));
        // Let the replayed start-up event arrive first: a listener queued after the notifier's hears it
        // after the notifier did.
        QObject context;
        bool heard = false;
        m_supabase->auth().subscribe(&context, [&context, &heard](const PAuthEvent &) {
            // Posting to context defers setting the flag to a later event-loop pass, and
            // QTRY_VERIFY keeps spinning the loop until that pass has run.
            QMetaObject::invokeMethod(&context, [&heard] { heard = true; }, Qt::QueuedConnection);
        });
        QTRY_VERIFY(heard);
        const QString email = PFakeBackend::uniqueEmail();
        // The short tag "de" is expected back as the full tag de-DE in the locale, the preferences
        // and the row.
        P_AWAIT_DONE(notifier().signUp(email, password, QStringLiteral("Ada"), QStringLiteral("de"), true));

        // Exactly two states: loading, then authenticated, with nothing before, between or after.
        QCOMPARE(m_states, (QStringList{toString(PAuthState::loading), toString(PAuthState::authenticated)}));
        QCOMPARE(localeTag(), QStringLiteral("de-DE"));
        QCOMPARE(m_preferences->values.value(QStringLiteral("app_language")).toString(), QStringLiteral("de-DE"));

        const QJsonObject row = settingsRow();
        QCOMPARE(row.value("language").toString(), QStringLiteral("de-DE"));
        QCOMPARE(row.value("newsletter_subscribed"), QJsonValue(true));
        QCOMPARE(row.value("timezone").toString(), QStringLiteral("Europe/Vienna"));
        QCOMPARE(row.value("weekly_summary_weekday").toString(), QStringLiteral("monday"));
        QCOMPARE(row.value("weekly_summary_time_minutes").toInt(), 540);
        QCOMPARE(row.value("email_weekly_summary"), QJsonValue(true));
        QCOMPARE(row.value("email_critical_alerts"), QJsonValue(true));
        QCOMPARE(row.value("critical_rating_threshold").toInt(), 2);
        QVERIFY(!m_log->containsStart(Level::Error, QStringLiteral("AuthNotifier")));
        // The password must not appear in any log line.
        QVERIFY(!m_log->mentions(password));
    }

    void existingRowKeepsItsOtherFields()
    {
        // The row appears between the sign-up and its persistence: written at the signed-in event.
        bool written = false;
        QObject context;
        m_supabase->onAuthStateChange(&context, [this, &written](const PAuthEvent &event) {
            // Only the first SignedIn event that carries a session writes, so a repeated event
            // cannot post a second row.
            if (event.event != PAuthChangeEvent::SignedIn || !event.session || written)
                return;
            const QJsonObject row{{"user_id", event.session->user.id}, {"language", "it-IT"}, {"timezone", "Europe/Rome"},
                                  {"critical_rating_threshold", 4}, {"email_weekly_summary", false}};
            // written is true only if the POST answered 201 Created, so the later QVERIFY fails
            // when the row was not inserted.
            written = m_backend.call("POST", QStringLiteral("/rest/v1/user_settings"), row, event.session->accessToken).status
                      == 201;
        });
        const QString email = PFakeBackend::uniqueEmail();
        P_AWAIT_DONE(notifier().signUp(email, password, QStringLiteral("Bo"), QStringLiteral("fr-FR"), false));
        QVERIFY(written);

        const QJsonObject row = settingsRow();
        // The sign-up's own language and newsletter choice replace those fields, while the
        // timezone, threshold and weekly summary flag written earlier stay as they were.
        QCOMPARE(row.value("language").toString(), QStringLiteral("fr-FR"));
        QCOMPARE(row.value("newsletter_subscribed"), QJsonValue(false));
        QCOMPARE(row.value("timezone").toString(), QStringLiteral("Europe/Rome"));
        QCOMPARE(row.value("critical_rating_threshold").toInt(), 4);
        QCOMPARE(row.value("email_weekly_summary"), QJsonValue(false));
        QCOMPARE(toString(m_container->read(authNotifierProvider)), toString(PAuthState::authenticated));
    }

    void persistenceFailureIsSwallowed()
    {
        // The settings row cannot be read: the sign-up still succeeds, the failure is reported.
        m_preferences->failWrites = true;
        const QString email = PFakeBackend::uniqueEmail();
        P_AWAIT_DONE(notifier().signUp(email, password, QStringLiteral("Cy"), QStringLiteral("sv"), true));
        // The failure is logged as an error with this message, yet the state still ends
        // authenticated.
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.signUp language persistence failed")));
        QCOMPARE(toString(m_container->read(authNotifierProvider)), toString(PAuthState::authenticated));
        QCOMPARE(settingsRow(), QJsonObject());
    }
};

P_TEST_MAIN(TestAuthNotifierSignUp)
#include "test_auth_notifier_sign_up.moc"
