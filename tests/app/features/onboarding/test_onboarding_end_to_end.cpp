// The whole application against the local backend: a new account lands on onboarding, walks its
// steps in the window, and finishes in the dashboard with the restaurant and its tables stored.

#include "support/app_run.h"

#include "app/features/onboarding/domain/onboarding_providers.h"
#include "app/features/onboarding/ui/onboarding_launch_step.h"
#include "app/features/onboarding/ui/onboarding_name_step.h"
#include "app/features/onboarding/ui/onboarding_page.h"
#include "app/features/onboarding/ui/onboarding_tables_step.h"
#include "app/features/onboarding/ui/setup_frame.h"
#include "app/ui/locale/localization_scope.h"
#include "platform/backend/auth_client.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace PAppRunTest;
using namespace Qt::Literals::StringLiterals;

namespace {

// Makes every insert into restaurant_tables fail while test_faults.refuse_tables holds a row.
const QString refuseTablesSql = uR"(
create schema if not exists test_faults;
create table if not exists test_faults.refuse_tables (armed boolean);
create or replace function test_faults.refuse_tables_insert() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
begin
  if exists (select 1 from test_faults.refuse_tables) then
    raise exception 'scripted failure of the table creation';
  end if;
  return new;
end $$;
drop trigger if exists refuse_tables on public.restaurant_tables;
create trigger refuse_tables before insert on public.restaurant_tables
  for each row execute function test_faults.refuse_tables_insert();
)"_s;

} // namespace

// Runs the whole application against one development server shared by all tests; each test signs
// up its own owner, so they share the server but no rows, and cleanup disarms the trigger and
// restores English whatever a test left behind.
class TestOnboardingEndToEnd : public QObject
{
    Q_OBJECT

    PDevServerLauncher m_server{PDevServerLauncher::Options{/*demo*/ false, /*autoConfirm*/ false, {}}};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Installs the trigger as superuser; superuserSql returns the error text, empty on
        // success.
        const QString error = m_server.superuserSql(refuseTablesSql);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanup()
    {
        // Disarms the trigger even when a test failed before its own delete.
        m_server.superuserSql(u"delete from test_faults.refuse_tables"_s);
        // The German row changes the interface language; the next test must start in English.
        PLocalizationScope::setLocale(PLocale(u"en", u"US"));
    }

    void aNewAccountWalksTheStepsIntoTheDashboard_data()
    {
        // 959 and 960 straddle the width at which the setup frame shows its side panel; the German
        // row also checks the localized table prefix.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("sidePanel");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("959, English") << 959 << QString() << false << u"Table"_s;
        QTest::newRow("960, German") << 960 << u"de-DE"_s << true << u"Tisch"_s;
    }

    void aNewAccountWalksTheStepsIntoTheDashboard()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(bool, sidePanel);
        QFETCH(QString, prefix);
        Device device;
        // Without a stored language the app keeps its default, which gives the Table prefix here.
        if (!language.isEmpty())
            device.preferences->values.insert(u"app_language"_s, language);
        const QString email = signUpThroughTheOutbox();
        QVERIFY(!email.isEmpty());
        AppRun run(m_server, device, width, 820);
        // Null when any of the waits in signInToOnboarding runs out.
        OnboardingPage *page = signInToOnboarding(run, email);
        QVERIFY(page);
        QCOMPARE(page->frame()->isShowingSidePanel(), sidePanel);
        QCOMPARE(page->frame()->sidePanel()->isVisible(), sidePanel);

        // Blank name: the rule's text and no request.
        QTest::mouseClick(page->nameStep()->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(page->nameStep()->errorLabel()->isVisible());
        QTest::keyClicks(page->nameStep()->field(), u"Trattoria Sole"_s);
        // Return in the name field moves on as Continue would.
        QTest::keyClick(page->nameStep()->field(), Qt::Key_Return);
        QTRY_VERIFY(page->tablesStep()->isVisible());
        // The count field starts at 5, so five chips with the language's prefix.
        QCOMPARE(page->tablesStep()->chipLabels(),
                 (QStringList{prefix + u" 1"_s, prefix + u" 2"_s, prefix + u" 3"_s, prefix + u" 4"_s, prefix + u" 5"_s}));
        QTest::mouseClick(page->tablesStep()->continueButton(), Qt::LeftButton);
        // Waits for both the launch widget and the page's step index to reach the last step.
        QTRY_VERIFY(page->launchStep()->isVisible() && page->shownStep() == 2);
        QTest::mouseClick(page->launchStep()->finishButton(), Qt::LeftButton);

        // "/" is the dashboard route; finishing makes backend calls first, hence the longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/"_s, 15000);
        QTRY_VERIFY(run.shell());
        QTRY_VERIFY(run.window->findChild<QWidget *>(u"dashboardPage"_s)
                    && run.window->findChild<QWidget *>(u"dashboardPage"_s)->isVisible());
        // Read back through REST with the owner's token rather than from the app's state.
        QCOMPARE(restaurantNames(run), QStringList{u"Trattoria Sole"_s});
        QCOMPARE(tableLabels(run), (QStringList{prefix + u" 1"_s, prefix + u" 2"_s, prefix + u" 3"_s,
                                                 prefix + u" 4"_s, prefix + u" 5"_s}));
        QVERIFY(run.currentRestaurant());
        // Eventually the stored selection holds the current restaurant's id.
        QTRY_COMPARE_WITH_TIMEOUT(run.storedSelection(), std::optional<QString>(run.currentRestaurant()->id()), 10000);
    }

    // The backend refuses the tables once; "Go to Dashboard" again finishes with one restaurant.
    void aRetryAfterAFailedTableCreationLeavesOneRestaurant()
    {
        Device device;
        const QString email = signUpThroughTheOutbox();
        QVERIFY(!email.isEmpty());
        AppRun run(m_server, device, 1280, 820);
        OnboardingPage *page = signInToOnboarding(run, email);
        QVERIFY(page);
        QTest::keyClicks(page->nameStep()->field(), u"Harbour"_s);
        QTest::mouseClick(page->nameStep()->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(page->tablesStep()->isVisible());
        QTest::mouseClick(page->tablesStep()->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(page->launchStep()->isVisible() && page->shownStep() == 2);

        // From here every insert into restaurant_tables raises, so the table creation fails after
        // the restaurant row is stored.
        QVERIFY(m_server.superuserSql(u"insert into test_faults.refuse_tables values (true)"_s).isEmpty());
        QTest::mouseClick(page->launchStep()->finishButton(), Qt::LeftButton);
        // Waits for the page to stop completing rather than for navigation, which a failure does
        // not cause.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isCompleting(), 10000);
        // Still on onboarding, with the button usable again for the retry.
        QCOMPARE(run.location(), u"/onboarding"_s);
        QVERIFY(page->launchStep()->finishButton()->isEnabled());
        // The restaurant from the failed attempt is stored, its tables are not.
        QCOMPARE(restaurantNames(run), QStringList{u"Harbour"_s});
        QVERIFY(tableLabels(run).isEmpty());

        // Disarmed before the second click, which must reuse that restaurant rather than add one.
        QVERIFY(m_server.superuserSql(u"delete from test_faults.refuse_tables"_s).isEmpty());
        QTest::mouseClick(page->launchStep()->finishButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/"_s, 15000);
        QCOMPARE(restaurantNames(run), QStringList{u"Harbour"_s});
        QCOMPARE(tableLabels(run).size(), 5);
    }

    // Once the last restaurant is gone, the owner is back on onboarding, at its first step with
    // empty fields, although the step was left at the last one.
    void losingTheLastRestaurantStartsOnboardingOver()
    {
        Device device;
        const QString email = signUpThroughTheOutbox();
        QVERIFY(!email.isEmpty());
        AppRun run(m_server, device, 1280, 820);
        OnboardingPage *page = signInToOnboarding(run, email);
        QVERIFY(page);
        QTest::keyClicks(page->nameStep()->field(), u"Aurora"_s);
        QTest::mouseClick(page->nameStep()->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(page->tablesStep()->isVisible());
        // Skipping means the launch step creates no tables.
        QTest::mouseClick(page->tablesStep()->skipButton(), Qt::LeftButton);
        QTRY_VERIFY(page->launchStep()->isVisible() && page->shownStep() == 2);
        QTest::mouseClick(page->launchStep()->finishButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/"_s, 15000);
        // The step is still 2 after the page gave way to the dashboard, because the container
        // keeps it.
        QCOMPARE(run.container->read(onboardingNotifierProvider), 2);

        // The restaurants section deletes through the list and clears the selection.
        run.router().go(u"/settings/restaurants"_s);
        QTRY_COMPARE(run.location(), u"/settings/restaurants"_s);
        const QString id = run.currentRestaurant()->id();
        // Deletes the only restaurant; settle waits for the delete to finish.
        const auto deleted = PTestWait::settle(run.container->notifier(restaurantListProvider).delete_(id));
        QVERIFY(deleted.succeeded());

        // With no restaurant left, the app routes back to onboarding by itself.
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/onboarding"_s, 10000);
        OnboardingPage *again = nullptr;
        QTRY_VERIFY((again = run.window->findChild<OnboardingPage *>()) && again->isVisible());
        // The new page starts at the name step and resets the shared step to 0 too.
        QCOMPARE(again->shownStep(), 0);
        QCOMPARE(run.container->read(onboardingNotifierProvider), 0);
        QVERIFY(again->nameStep()->isVisible());
        QVERIFY(again->nameStep()->field()->text().isEmpty());
        // The first step has no back button.
        QVERIFY(!again->frame()->backButton()->isVisible());
        QVERIFY(restaurantNames(run).isEmpty());
    }

private:
    // A new account, signed up and confirmed through the link the outbox holds.
    QString signUpThroughTheOutbox()
    {
        const QString email = PDevServerLauncher::uniqueEmail(u"onboarding"_s);
        return m_server.createOwner(email, u"secret-123"_s).isEmpty() ? QString() : email;
    }

    static OnboardingPage *signInToOnboarding(AppRun &run, const QString &email)
    {
        // The run starts on the login route; any wait that runs out yields null.
        if (!QTest::qWaitFor([&] { return run.location() == u"/login"_s; }, 10000))
            return nullptr;
        run.signIn(email, u"secret-123"_s);
        // An owner with no restaurant must land on onboarding after signing in.
        if (!QTest::qWaitFor([&] { return run.location() == u"/onboarding"_s; }, 15000))
            return nullptr;
        OnboardingPage *page = nullptr;
        // The lambda stores the found page, so it is known once the wait succeeds.
        if (!QTest::qWaitFor([&] { return (page = run.window->findChild<OnboardingPage *>()) && page->isVisible(); }, 5000))
            return nullptr;
        return page;
    }

    QStringList restaurantNames(AppRun &run) const
    {
        // Ordered by creation, read with the app's own session token.
        const auto reply = m_server.rest("GET", "/rest/v1/restaurants?select=name&order=created_at.asc", {},
                                         run.supabase->auth().currentSession()->accessToken);
        QStringList names;
        for (const QJsonValue &row : reply.array())
            names.append(row.toObject().value(u"name"_s).toString());
        return names;
    }

    QStringList tableLabels(AppRun &run) const
    {
        // No restaurant filter: all tables the backend returns for this owner's token, sorted as
        // text.
        const auto reply = m_server.rest("GET", "/rest/v1/restaurant_tables?select=label&order=label.asc", {},
                                         run.supabase->auth().currentSession()->accessToken);
        QStringList labels;
        for (const QJsonValue &row : reply.array())
            labels.append(row.toObject().value(u"label"_s).toString());
        return labels;
    }
};

P_TEST_MAIN(TestOnboardingEndToEnd)
#include "test_onboarding_end_to_end.moc"
