/*
 * Exercises the onboarding notifier against a development server launched once for the whole run:
 * its step counter, and its finish operation, which stores a restaurant and its tables. The
 * server, data source, FaultyTransport and log are shared by every test, while startNewOwner gives
 * each test a fresh owner and container, so the direct database reads see only that owner's rows.
 * A test arms a fault counter on the transport right before a finish call. It then checks the
 * outcome both through the notifier's state and through REST reads made with the owner's access
 * token.
 */
#include "app/features/onboarding/domain/onboarding_providers.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "platform/backend/auth_client.h"

#include "app/features/onboarding/onboarding_test_support.h"
#include "support/devserver_launcher.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Level = ParlivoLogger::Level;

using POnboardingTest::FaultyTransport;

// The onboarding step and the work of its last step against the local backend: the restaurant and
// its tables land in PostgreSQL once, however often the owner has to try again.
class TestOnboardingNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Going by the field order the end-to-end test labels, demo data is off and automatic
        // confirmation is on.
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        PTestDataSourceSetup setup;
        setup.url = m_server->url();
        setup.anonKey = m_server->anonKey();
        // The factory hands out the one shared transport every time, so counters set on
        // m_transport reach every request the data source sends.
        setup.transportFactory = [transport = m_transport] { return transport; };
        // Built once; every container made by startNewOwner reuses this data source and the
        // session signed in on it.
        m_supabase = PTestDataSource::make(setup, m_log.logger);
    }

    void init()
    {
        m_log.clear();
        // A counter a test armed but never used up would otherwise fail the next test's first
        // matching request.
        m_transport->refuseBulk = 0;
        m_transport->loseBulkAnswer = 0;
        m_transport->refuseTablesRead = 0;
    }

    // Dropping the container also drops the onboarding step it holds, so the next test starts from
    // step 0.
    void cleanup() { m_app.reset(); }

    void cleanupTestCase()
    {
        // The container goes first, so nothing still uses the data source when it is disposed.
        cleanup();
        PTestDataSource::dispose(m_supabase);
        m_server->stop();
    }

    void providerKeepsTheStepForTheContainer()
    {
        // The step must live as long as the container, not as long as something watches it; the
        // end-to-end test still reads step 2 after the page has gone.
        QVERIFY(!onboardingNotifierProvider.isAutoDispose());
    }

    void stepsStayWithinTheirRange()
    {
        m_app = std::make_unique<PTestContainer>(PTestContainerOptions{}, &m_log);
        OnboardingNotifier &steps = m_app->notifier(onboardingNotifierProvider);
        QCOMPARE(m_app->read(onboardingNotifierProvider), 0);
        // Lower bound: going back from step 0 stays at 0.
        steps.previousStep();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 0);
        steps.nextStep();
        steps.nextStep();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 2);
        // Upper bound: the third step is index 2, so a further nextStep leaves it there.
        steps.nextStep();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 2);
        steps.previousStep();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 1);
        steps.nextStep();
        steps.showNameStep();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 0);
        steps.nextStep();
        steps.restart();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 0);
        steps.completeOnboarding();
        QCOMPARE(m_app->read(onboardingNotifierProvider), 0);
    }

    void finishingCreatesTheCurrentRestaurantAndItsTables_data()
    {
        // labels is what databaseLabels must return, sorted as text by the backend.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("five") << 5 << u"Table"_s
                              << QStringList{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s, u"Table 4"_s, u"Table 5"_s};
        QTest::newRow("German") << 2 << u"Tisch"_s << QStringList{u"Tisch 1"_s, u"Tisch 2"_s};
        // Count 0 still creates the restaurant, only with no table rows.
        QTest::newRow("skipped") << 0 << u"Table"_s << QStringList();
    }

    void finishingCreatesTheCurrentRestaurantAndItsTables()
    {
        QFETCH(int, count);
        QFETCH(QString, prefix);
        QFETCH(QStringList, labels);
        // Fails unless the new owner starts with an empty restaurant list.
        QVERIFY(startNewOwner());
        OnboardingNotifier &onboarding = m_app->notifier(onboardingNotifierProvider);
        P_AWAIT(restaurant, onboarding.finish(u"Aurora"_s, count, prefix));
        QCOMPARE(restaurant.name(), u"Aurora"_s);
        // The notifier keeps what it created; the retry tests depend on this to reuse the
        // restaurant.
        QCOMPARE(onboarding.createdRestaurant(), std::optional<RestaurantModel>(restaurant));
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora"_s});
        QCOMPARE(databaseLabels(restaurant.id()), labels);
        const auto current = m_app->read(restaurantNotifierProvider);
        QVERIFY(current.hasValue() && *current.value());
        QCOMPARE((*current.value())->id(), restaurant.id());
        QCOMPARE(errorCount(), 0);
    }

    // The bulk creation never reached the backend: the retry keeps the restaurant, takes the name
    // the owner typed meanwhile, and creates the tables.
    void aRetryReusesTheRestaurantAndRenamesIt()
    {
        QVERIFY(startNewOwner());
        OnboardingNotifier &onboarding = m_app->notifier(onboardingNotifierProvider);
        // The restaurant insert passes, then the bulk table call is refused, leaving a restaurant
        // with no tables.
        m_transport->refuseBulk = 1;
        P_AWAIT_FAILURE(first, onboarding.finish(u"Aurora"_s, 3, u"Table"_s));
        // Remembered despite the failure, so the next finish has an id to reuse.
        QVERIFY(onboarding.createdRestaurant());
        const QString id = onboarding.createdRestaurant()->id();
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora"_s});
        QVERIFY(databaseLabels(id).isEmpty());
        // Reported once, by the tables notifier.
        QCOMPARE(errorCount(), 1);
        QVERIFY(m_log.contains(Level::Error, u"QRCodeNotifier.addBulkTables failed"_s));

        P_AWAIT(restaurant, onboarding.finish(u"Aurora Bistro"_s, 3, u"Table"_s));
        // Same id: the retry renamed the stored row instead of inserting a second one.
        QCOMPARE(restaurant.id(), id);
        QCOMPARE(restaurant.name(), u"Aurora Bistro"_s);
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora Bistro"_s});
        QCOMPARE(databaseLabels(id), (QStringList{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s}));
        // The list and the current restaurant follow the new name.
        QTRY_COMPARE(currentName(), u"Aurora Bistro"_s);

        // The same name again: nothing to rename.
        m_transport->sent.clear();
        // Count 0 asks for no tables, so only the rename decision is under test; sent was cleared
        // just before, so any PATCH in it comes from this call.
        P_AWAIT_DONE(onboarding.finish(u"Aurora Bistro"_s, 0, u"Table"_s));
        QCOMPARE(m_transport->sent.filter(u"PATCH "_s), QStringList()); // nothing renamed
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora Bistro"_s});
    }

    // The tables were stored and only the answer got lost: the retry finds them and creates none
    // twice; a count raised meanwhile adds only the missing ones.
    void aLostAnswerDoesNotDoubleTheTables()
    {
        QVERIFY(startNewOwner());
        OnboardingNotifier &onboarding = m_app->notifier(onboardingNotifierProvider);
        // The bulk request runs and its rows are stored, but the caller gets a socket error as if
        // the connection closed.
        m_transport->loseBulkAnswer = 1;
        P_AWAIT_FAILURE(first, onboarding.finish(u"Harbour"_s, 4, u"Table"_s));
        const QString id = onboarding.createdRestaurant()->id();
        const QStringList four{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s, u"Table 4"_s};
        QCOMPARE(databaseLabels(id), four);

        // Same count again: the four existing labels are found and none is added.
        P_AWAIT_DONE(onboarding.finish(u"Harbour"_s, 4, u"Table"_s));
        QCOMPARE(databaseLabels(id), four);
        QCOMPARE(databaseRestaurants(), QStringList{u"Harbour"_s});

        m_transport->loseBulkAnswer = 1;
        // Whatever this failed call stored, the next call with 6 must end with exactly Table 1 to
        // Table 6, each once.
        P_AWAIT_FAILURE(second, onboarding.finish(u"Harbour"_s, 5, u"Table"_s));
        P_AWAIT_DONE(onboarding.finish(u"Harbour"_s, 6, u"Table"_s));
        QCOMPARE(databaseLabels(id), (four + QStringList{u"Table 5"_s, u"Table 6"_s}));
    }

    // A new onboarding forgets what an earlier one created.
    void restartForgetsTheCreatedRestaurant()
    {
        QVERIFY(startNewOwner());
        OnboardingNotifier &onboarding = m_app->notifier(onboardingNotifierProvider);
        m_transport->refuseBulk = 1;
        P_AWAIT_FAILURE(first, onboarding.finish(u"Aurora"_s, 2, u"Table"_s));
        QVERIFY(onboarding.createdRestaurant());
        onboarding.restart();
        QVERIFY(!onboarding.createdRestaurant());
    }

    // A failure nobody else reported (the table list read before a retry) is reported here.
    void aFailedLookAtTheTablesIsReported()
    {
        QVERIFY(startNewOwner());
        OnboardingNotifier &onboarding = m_app->notifier(onboardingNotifierProvider);
        m_transport->refuseBulk = 1;
        P_AWAIT_FAILURE(first, onboarding.finish(u"Aurora"_s, 2, u"Table"_s));
        const QString id = onboarding.createdRestaurant()->id();
        m_log.clear();
        // The retry reads the existing tables before creating any; this refuses that read.
        m_transport->refuseTablesRead = 1;
        P_AWAIT_FAILURE(second, onboarding.finish(u"Aurora"_s, 2, u"Table"_s));
        // Matched by its start only.
        QVERIFY(m_log.containsStart(Level::Error, u"OnboardingNotifier.finish failed"_s));
        // Nothing was created without knowing what is there.
        QVERIFY(databaseLabels(id).isEmpty());
        // With no fault left, the third attempt creates both tables on the same restaurant.
        P_AWAIT_DONE(onboarding.finish(u"Aurora"_s, 2, u"Table"_s));
        QCOMPARE(databaseLabels(id), (QStringList{u"Table 1"_s, u"Table 2"_s}));
    }

private:
    // Signs a newly created owner in on the shared data source and replaces m_app with an
    // authenticated container. Returns true only when the owner's restaurant list loads and is
    // empty; an empty result from createOwner counts as failure.
    bool startNewOwner()
    {
        const QString email = PDevServerLauncher::uniqueEmail(u"onboarding"_s);
        if (m_server->createOwner(email, u"secret-123"_s).isEmpty())
            return false;
        if (PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s)).error)
            return false;
        m_app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_supabase, .authState = PAuthState::authenticated}, &m_log);
        const auto list = PTestWait::settle(m_app->future(restaurantListProvider));
        return list.succeeded() && list.value->isEmpty();
    }

    // Dereferences the current session, so it is only valid after startNewOwner has signed in.
    QString accessToken() const { return m_supabase->auth().currentSession()->accessToken; }

    QStringList databaseRestaurants() const
    {
        // Rows in creation order, as the owner's token sees them.
        const auto reply = m_server->rest("GET", "/rest/v1/restaurants?select=name&order=created_at.asc", {}, accessToken());
        QStringList names;
        for (const QJsonValue &row : reply.array())
            names.append(row.toObject().value(u"name"_s).toString());
        return names;
    }

    QStringList databaseLabels(const QString &restaurantId) const
    {
        // Sorted as text, so Table 10 would come before Table 2; these tests stay at six tables or
        // fewer.
        const auto reply = m_server->rest(
            "GET", u"/rest/v1/restaurant_tables?select=label&restaurant_id=eq.%1&order=label.asc"_s.arg(restaurantId).toUtf8(),
            {}, accessToken());
        QStringList labels;
        for (const QJsonValue &row : reply.array())
            labels.append(row.toObject().value(u"label"_s).toString());
        return labels;
    }

    QString currentName() const
    {
        const auto current = m_app->read(restaurantNotifierProvider);
        return current.hasValue() && *current.value() ? (*current.value())->name() : QString();
    }

    int errorCount() const
    {
        int n = 0;
        for (const ParlivoLogger::Entry &entry : m_log.entries) {
            if (entry.level == Level::Error)
                ++n;
        }
        return n;
    }

    std::unique_ptr<PDevServerLauncher> m_server;
    std::shared_ptr<FaultyTransport> m_transport = std::make_shared<FaultyTransport>();
    PTestLog m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PTestContainer> m_app;
};

P_TEST_GUILESS_MAIN(TestOnboardingNotifier)
#include "test_onboarding_notifier.moc"
