/*
 * Tests OnboardingPage offscreen against PFakeBackend, reached through a shared FaultyTransport so
 * a test can make the table creation fail. openForNewOwner signs a new owner in, builds an
 * authenticated container, requires an empty restaurant list and shows a fresh page at a given
 * width. Navigation is only recorded, so "go:/" in m_navigation.calls marks a finished onboarding.
 * The step, text and rowState helpers process pending events first, because the page follows the
 * onboarding step one event-loop turn later. init disarms the faults and clears the log and
 * navigation; cleanup destroys the window before the container the page was built on.
 */
#include "app/features/onboarding/domain/onboarding_providers.h"
#include "app/features/onboarding/ui/onboarding_launch_step.h"
#include "app/features/onboarding/ui/onboarding_name_step.h"
#include "app/features/onboarding/ui/onboarding_page.h"
#include "app/features/onboarding/ui/onboarding_tables_step.h"
#include "app/features/onboarding/ui/setup_frame.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "platform/backend/auth_client.h"
#include "platform/widgets/spinner.h"

#include "app/features/onboarding/onboarding_test_support.h"
#include "support/fake_backend.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using POnboardingTest::FaultyTransport;

namespace {

// English text of the toast for a refused table count; cleanup restores English for each test.
const QString invalidCount = u"Enter a number between 1 and 50."_s;

} // namespace

// The onboarding page offscreen against the fake backend: a new owner walks the three steps, the
// page refuses what cannot be created before sending anything, and finishing creates the
// restaurant and its tables once, also after a failure.
class TestOnboardingPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fonts are registered once, before any page is shown.
        QVERIFY(PDesign::registerFonts());
        PTestDataSourceSetup setup;
        setup.url = m_backend.url();
        setup.anonKey = m_backend.anonKey();
        // As in the notifier test: one transport for every client the data source builds, so armed
        // counters apply to its requests.
        setup.transportFactory = [transport = m_transport] { return transport; };
        m_supabase = PTestDataSource::make(setup, m_log.logger);
    }

    void init()
    {
        m_log.clear();
        m_transport->refuseBulk = 0;
        m_transport->loseBulkAnswer = 0;
        m_transport->refuseTablesRead = 0;
        // A fresh recorder, so calls holds only this test's navigation.
        m_navigation = PRecordingNavigation();
    }

    void cleanup()
    {
        // The page was built on a reference to the container, so the window goes first.
        m_window.reset();
        m_app.reset();
        // tableLabelsFollowTheInterfaceLanguage switches to German.
        PLocalizationScope::setLocale(PLocale(u"en", u"US"));
    }

    void cleanupTestCase()
    {
        cleanup();
        PTestDataSource::dispose(m_supabase);
    }

    void walksTheStepsAndCreatesTheRestaurantWithItsTables()
    {
        // 1280 px is above the side-panel breakpoint checked at the end of the file.
        QVERIFY(openForNewOwner(1280));
        QCOMPARE(step(), 0);
        QCOMPARE(text("setupStepPill"), u"Step 1 of 3"_s);
        QCOMPARE(text("setupTitle"), u"Tell us about your restaurant"_s);
        QCOMPARE(text("setupSubtitle"), u"We use the restaurant name across the dashboard and QR setup."_s);
        QVERIFY(!m_page->frame()->backButton()->isVisible());
        QVERIFY(m_page->nameStep()->field()->text().isEmpty());

        // Blanks only: the rule's text under the field, by the button and by Enter.
        QTest::keyClicks(m_page->nameStep()->field(), u"   "_s);
        // Three blanks count as an empty name.
        QTest::mouseClick(m_page->nameStep()->continueButton(), Qt::LeftButton);
        QCOMPARE(step(), 0);
        QVERIFY(m_page->nameStep()->errorLabel()->isVisible());
        QCOMPARE(m_page->nameStep()->errorLabel()->text(), u"Enter restaurant name"_s);
        // Hidden by hand so the next check proves that Enter shows it again.
        m_page->nameStep()->errorLabel()->hide();
        QTest::keyClick(m_page->nameStep()->field(), Qt::Key_Return);
        QVERIFY(m_page->nameStep()->errorLabel()->isVisible());
        QCOMPARE(step(), 0);

        // Stored later as plain Aurora, so the blanks around the name are dropped.
        m_page->nameStep()->field()->setText(u"  Aurora  "_s);
        QTest::keyClick(m_page->nameStep()->field(), Qt::Key_Return);
        QCOMPARE(step(), 1);
        QTRY_VERIFY(m_page->tablesStep()->isVisible() && !m_page->nameStep()->isVisible());
        // The keyboard goes on in the new step.
        QTRY_VERIFY(m_page->tablesStep()->field()->hasFocus());
        // Checked against its own step, so the label is hidden itself and not only along with the
        // hidden name step.
        QVERIFY(!m_page->nameStep()->errorLabel()->isVisibleTo(m_page->nameStep()));
        QCOMPARE(text("setupStepPill"), u"Step 2 of 3"_s);
        QCOMPARE(text("setupTitle"), u"Set up your tables"_s);
        QVERIFY(m_page->frame()->backButton()->isVisible());

        // The chips follow every edit.
        QLineEdit *count = m_page->tablesStep()->field();
        QCOMPARE(count->text(), u"5"_s);
        QCOMPARE(m_page->tablesStep()->chipLabels(),
                 (QStringList{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s, u"Table 4"_s, u"Table 5"_s}));
        // Worked numbers as in the table-count test: 0 gives one chip, 12 gives eight ending at
        // Table 8, and text gives none.
        count->setText(u"0"_s);
        QCOMPARE(m_page->tablesStep()->chipLabels(), QStringList{u"Table 1"_s});
        count->setText(u"12"_s);
        QCOMPARE(m_page->tablesStep()->chipLabels().size(), 8);
        QCOMPARE(m_page->tablesStep()->chipLabels().constLast(), u"Table 8"_s);
        count->setText(u"ten"_s);
        QVERIFY(m_page->tablesStep()->chipLabels().isEmpty());

        // Refused with the toast; nothing is sent.
        for (const QString &typed : {u"0"_s, u"51"_s, u"ten"_s, u""_s}) {
            count->setText(typed);
            QTest::mouseClick(m_page->tablesStep()->continueButton(), Qt::LeftButton);
            QCOMPARE(step(), 1);
        }
        // Four refusals: 0, 51, ten and empty each show the same toast.
        QCOMPARE(m_app->toasts().infos(), QStringList(4, invalidCount));
        // Counted from clearRequests in openForNewOwner, so no request was sent while refusing.
        QCOMPARE(m_backend.requestCount("POST", u"/rest/v1/restaurants"_s), 0);
        QCOMPARE(m_backend.requestCount("POST", POnboardingTest::bulkFunctionPath), 0);

        // Skipping needs no valid count; back and Continue turns the tables on again.
        QTest::mouseClick(m_page->tablesStep()->skipButton(), Qt::LeftButton);
        QCOMPARE(step(), 2);
        // After skipping, the launch step describes adding tables later.
        QVERIFY(!m_page->createsTables());
        QCOMPARE(m_page->launchStep()->description()->text(),
                 u"You can add tables later from QR Management in your dashboard."_s);
        QCOMPARE(text("setupTitle"), u"You are ready to launch"_s);
        QTest::mouseClick(m_page->frame()->backButton(), Qt::LeftButton);
        QCOMPARE(step(), 1);
        // 50 is the largest accepted count, confirmed here with Return.
        count->setText(u"50"_s);
        QTest::keyClick(count, Qt::Key_Return);
        QCOMPARE(step(), 2);
        QVERIFY(m_page->createsTables());
        QCOMPARE(m_page->launchStep()->description()->text(),
                 u"Print the QR codes, place them on your tables and start collecting feedback immediately."_s);
        QTest::mouseClick(m_page->frame()->backButton(), Qt::LeftButton);
        // Blanks around the number are accepted, so no fifth toast; the back click above left the
        // page at step 1.
        count->setText(u" 5 "_s);
        QTest::mouseClick(m_page->tablesStep()->continueButton(), Qt::LeftButton);
        QCOMPARE(step(), 2);
        QCOMPARE(m_app->toasts().infos().size(), 4);
        // Nothing is stored until the launch step finishes.
        QCOMPARE(databaseRestaurants(), QStringList());

        // Finishing: busy meanwhile, then the dashboard.
        QTRY_VERIFY(m_page->launchStep()->finishButton()->isVisible());
        QTest::mouseClick(m_page->launchStep()->finishButton(), Qt::LeftButton);
        // Checked straight after the click, before any event runs, so the busy state is set at
        // once.
        QVERIFY(m_page->isCompleting());
        QVERIFY(!m_page->launchStep()->finishButton()->isEnabled());
        QVERIFY(m_page->launchStep()->spinner()->isVisible());
        // Exactly one navigation, to the dashboard.
        QTRY_COMPARE_WITH_TIMEOUT(m_navigation.calls, QStringList{u"go:/"_s}, 10000);
        QVERIFY(!m_page->isCompleting());
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora"_s});
        QCOMPARE(databaseLabels(),
                 (QStringList{u"Table 1"_s, u"Table 2"_s, u"Table 3"_s, u"Table 4"_s, u"Table 5"_s}));
        // The new restaurant also becomes the current one.
        QCOMPARE(currentRestaurantName(), u"Aurora"_s);
        QVERIFY(m_app->toasts().errors().isEmpty());
        // The step stays where it was.
        QCOMPARE(m_app->read(onboardingNotifierProvider), 2);
    }

    // The buttons of the tables step keep their place while the owner types the count, whatever
    // number of preview chips it shows, so a click aimed at Continue never lands on "Skip for now".
    void theButtonsKeepTheirPlaceWhileTheCountIsTyped_data()
    {
        QTest::addColumn<int>("width");
        for (const int width : {320, 360, 420, 520})
            QTest::addRow("%d px", width) << width;
    }

    void theButtonsKeepTheirPlaceWhileTheCountIsTyped()
    {
        QFETCH(int, width);
        // The tables step alone in a plain window, with no page or container behind it.
        QWidget window;
        auto *step = new OnboardingTablesStep(&window);
        step->resize(width, 700);
        window.resize(width, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = step->findChild<QLineEdit *>(u"onboardingTableCountField"_s);
        auto *proceed = step->findChild<QPushButton *>(u"onboardingTablesContinue"_s);
        auto *skip = step->findChild<QPushButton *>(u"onboardingTablesSkip"_s);
        // Positions in window coordinates, taken once before any edit.
        const QPoint continueAt = proceed->mapTo(&window, QPoint(0, 0));
        const QPoint skipAt = skip->mapTo(&window, QPoint(0, 0));
        // The counts swing the preview between no chips, one, and the eight-chip maximum.
        for (const QString &count : {u"4"_s, u"1"_s, u""_s, u"12"_s, u"8"_s, u"3"_s}) {
            field->setText(count);
            // Delivers the edit's posted events and lays the step out now, so positions are read
            // after the chips changed.
            QCoreApplication::sendPostedEvents();
            step->layout()->activate();
            QCOMPARE(proceed->mapTo(&window, QPoint(0, 0)), continueAt);
            QCOMPARE(skip->mapTo(&window, QPoint(0, 0)), skipAt);
        }
    }

    void skippingFinishesWithoutTables()
    {
        QVERIFY(openForNewOwner(1280));
        m_page->nameStep()->field()->setText(u"Harbour"_s);
        // Page slots are called directly instead of clicking.
        m_page->completeNameStep();
        // An invalid count does not stop a skip.
        m_page->tablesStep()->field()->setText(u"abc"_s);
        m_page->skipTablesStep();
        QCOMPARE(step(), 2);
        QTest::mouseClick(m_page->launchStep()->finishButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_navigation.calls, QStringList{u"go:/"_s}, 10000);
        QCOMPARE(databaseRestaurants(), QStringList{u"Harbour"_s});
        QVERIFY(databaseLabels().isEmpty());
        // Skipping validates nothing, so no info toast appears.
        QVERIFY(m_app->toasts().infos().isEmpty());
    }

    // German labels come from the interface language.
    void tableLabelsFollowTheInterfaceLanguage()
    {
        // Set before the page is built, so its texts and labels come out German.
        PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
        QVERIFY(openForNewOwner(1280));
        QCOMPARE(text("setupTitle"), u"Erzählen Sie uns von Ihrem Restaurant"_s);
        m_page->nameStep()->field()->setText(u"Gasthaus"_s);
        m_page->completeNameStep();
        m_page->tablesStep()->field()->setText(u"3"_s);
        QCOMPARE(m_page->tablesStep()->chipLabels(), (QStringList{u"Tisch 1"_s, u"Tisch 2"_s, u"Tisch 3"_s}));
        m_page->completeTablesStep();
        P_AWAIT_DONE(m_page->completeLaunchStep());
        QCOMPARE(databaseLabels(), (QStringList{u"Tisch 1"_s, u"Tisch 2"_s, u"Tisch 3"_s}));
    }

    // A failed bulk creation keeps the page on the last step; the retry creates no second
    // restaurant and takes the new name.
    void aFailureShowsTheToastAndTheRetryCreatesOneRestaurant()
    {
        QVERIFY(openForNewOwner(1280));
        m_page->nameStep()->field()->setText(u"Aurora"_s);
        m_page->completeNameStep();
        m_page->completeTablesStep();
        // The restaurant insert gets through; only the bulk table call is refused.
        m_transport->refuseBulk = 1;
        P_AWAIT_DONE(m_page->completeLaunchStep());
        // Exactly one error toast, with a non-empty message.
        QCOMPARE(m_app->toasts().errors().size(), 1);
        QVERIFY(!m_app->toasts().errors().constFirst().isEmpty());
        QVERIFY(m_navigation.calls.isEmpty());
        QCOMPARE(step(), 2);
        // The page is idle again and Finish can be pressed.
        QVERIFY(!m_page->isCompleting());
        QVERIFY(m_page->launchStep()->finishButton()->isEnabled());
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora"_s});
        QVERIFY(databaseLabels().isEmpty());

        // The owner goes back and changes the name before trying again.
        m_page->frame()->backButton()->click();
        // The second back click reaches step 0 from step 2.
        m_page->frame()->backButton()->click();
        QCOMPARE(step(), 0);
        m_page->nameStep()->field()->setText(u"Aurora Bistro"_s);
        m_page->completeNameStep();
        m_page->completeTablesStep();
        // Same notifier, so the stored restaurant is reused and renamed.
        QTest::mouseClick(m_page->launchStep()->finishButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_navigation.calls, QStringList{u"go:/"_s}, 10000);
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora Bistro"_s});
        QCOMPARE(databaseLabels().size(), 5);
    }

    void pressingTwiceRunsTheWorkOnce()
    {
        QVERIFY(openForNewOwner(1280));
        m_page->nameStep()->field()->setText(u"Aurora"_s);
        m_page->completeNameStep();
        m_page->completeTablesStep();
        // Both calls start before either is awaited, so the second arrives while the first is
        // running.
        auto first = m_page->completeLaunchStep();
        auto second = m_page->completeLaunchStep();
        P_AWAIT_DONE(std::move(second));
        P_AWAIT_DONE(std::move(first));
        QCOMPARE(m_navigation.calls, QStringList{u"go:/"_s});
        QCOMPARE(databaseRestaurants(), QStringList{u"Aurora"_s});
        QCOMPARE(databaseLabels().size(), 5);
    }

    // The step outlives the page, but a new page starts over at the name step; and a last step
    // without a name goes back there with the rule's text instead of creating anything.
    void aNewPageStartsAtTheNameStep()
    {
        QVERIFY(openForNewOwner(1280));
        m_page->nameStep()->field()->setText(u"Aurora"_s);
        m_page->completeNameStep();
        m_page->skipTablesStep();
        QCOMPARE(step(), 2);
        // Destroying the window destroys the page; the container and its step stay.
        m_window.reset();

        // A new page on the same container resets the step from 2 to 0.
        m_page = m_window.show(new OnboardingPage(*m_app, m_navigation), 1280);
        QCOMPARE(m_app->read(onboardingNotifierProvider), 0);
        QCOMPARE(step(), 0);
        QVERIFY(m_page->nameStep()->isVisible());
        QVERIFY(m_page->nameStep()->field()->text().isEmpty());
        // The count field is back at its default of 5, and tables are on again.
        QCOMPARE(m_page->tablesStep()->field()->text(), u"5"_s);
        QVERIFY(m_page->createsTables());

        // The step moved on by other means while the name is empty.
        m_app->notifier(onboardingNotifierProvider).nextStep();
        m_app->notifier(onboardingNotifierProvider).nextStep();
        QCOMPARE(step(), 2);
        P_AWAIT_DONE(m_page->completeLaunchStep());
        QCOMPARE(step(), 0);
        QCOMPARE(m_page->nameStep()->errorLabel()->text(), u"Enter restaurant name"_s);
        QTRY_VERIFY(m_page->nameStep()->errorLabel()->isVisible());
        QVERIFY(m_navigation.calls.isEmpty());
        QCOMPARE(databaseRestaurants(), QStringList());
    }

    void theSidePanelNeedsAWideWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        // 960 px is the smallest width with the side panel.
        QTest::newRow("959") << 959 << false;
        QTest::newRow("960") << 960 << true;
    }

    void theSidePanelNeedsAWideWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, panel);
        QVERIFY(openForNewOwner(width));
        QCOMPARE(m_page->frame()->isShowingSidePanel(), panel);
        QCOMPARE(m_page->frame()->sidePanel()->isVisible(), panel);
        if (panel) {
            // With the panel, the card keeps its fixed width and the panel matches its height.
            QCOMPARE(m_page->frame()->card()->width(), SetupFrame::cardWidth);
            QCOMPARE(m_page->frame()->sidePanel()->height(), m_page->frame()->card()->height());
            QCOMPARE(text("setupWorkflowHeadline"), u"Set up your feedback workflow in three guided steps."_s);
            // Row states follow the step: current, upcoming, then done once the name step is
            // completed.
            QCOMPARE(rowState(0), u"current"_s);
            QCOMPARE(rowState(1), u"upcoming"_s);
            m_page->nameStep()->field()->setText(u"Aurora"_s);
            m_page->completeNameStep();
            QCOMPARE(rowState(0), u"done"_s);
            QCOMPARE(rowState(1), u"current"_s);
            // The second of three steps shows a fraction of two thirds.
            QCOMPARE(m_page->frame()->findChild<QWidget *>(u"setupProgressBar"_s)->property("fraction").toReal(),
                     2.0 / 3.0);
        } else {
            // Without the panel, the card grows past its fixed width.
            QVERIFY(m_page->frame()->card()->width() > SetupFrame::cardWidth);
        }
        // Crossing the breakpoint switches the layout.
        m_window->resize(panel ? 959 : 960, 800);
        QTRY_COMPARE(m_page->frame()->isShowingSidePanel(), !panel);
    }

private:
    // Creates and signs in a new owner on the fake backend, builds an authenticated container and
    // shows a new page at the given width. Returns false if sign-in fails or the owner already has
    // restaurants. clearRequests runs after createOwner, so request counts in a test start after
    // the sign-up.
    bool openForNewOwner(int width)
    {
        const QString email = PFakeBackend::uniqueEmail(u"onboardingpage"_s);
        m_backend.createOwner(email, u"secret-123"_s);
        m_backend.clearRequests();
        if (PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s)).error)
            return false;
        m_app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_supabase, .authState = PAuthState::authenticated}, &m_log);
        const auto list = PTestWait::settle(m_app->future(restaurantListProvider));
        if (!list.succeeded() || !list.value->isEmpty())
            return false;
        m_page = m_window.show(new OnboardingPage(*m_app, m_navigation), width);
        return true;
    }

    // The step the page shows once it has heard the step's last change (the next event-loop turn).
    int step() const
    {
        QCoreApplication::processEvents();
        return m_page->shownStep();
    }

    QString text(const char *objectName) const
    {
        QCoreApplication::processEvents();
        auto *label = m_page->findChild<QLabel *>(QString::fromLatin1(objectName));
        // A missing label yields a readable placeholder, so a comparison fails with a message
        // instead of a null dereference.
        return label ? label->text() : u"<no %1>"_s.arg(QString::fromLatin1(objectName));
    }

    QString rowState(int index) const
    {
        QCoreApplication::processEvents();
        return m_page->findChild<QWidget *>(u"setupStepRow%1"_s.arg(index))->property("rowState").toString();
    }

    // Valid only after openForNewOwner has signed in.
    QString accessToken() const { return m_supabase->auth().currentSession()->accessToken; }

    QStringList databaseRestaurants()
    {
        // Ordered by creation, read with the owner's token.
        const auto reply = m_backend.call("GET", u"/rest/v1/restaurants?select=name&order=created_at.asc"_s, {}, accessToken());
        QStringList names;
        for (const QJsonValue &row : reply.array())
            names.append(row.toObject().value(u"name"_s).toString());
        return names;
    }

    // The labels of all the owner's tables, by label.
    QStringList databaseLabels()
    {
        // Sorted as text; the tests check at most five labels, where text and number order agree.
        const auto reply = m_backend.call("GET", u"/rest/v1/restaurant_tables?select=label&order=label.asc"_s, {}, accessToken());
        QStringList labels;
        for (const QJsonValue &row : reply.array())
            labels.append(row.toObject().value(u"label"_s).toString());
        return labels;
    }

    QString currentRestaurantName() const
    {
        const auto current = m_app->read(restaurantNotifierProvider);
        // Empty when there is no current restaurant.
        return current.hasValue() && *current.value() ? (*current.value())->name() : QString();
    }

    PFakeBackend m_backend;
    // Shared with the data source through the factory in initTestCase.
    std::shared_ptr<FaultyTransport> m_transport = std::make_shared<FaultyTransport>();
    PTestLog m_log;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PTestContainer> m_app;
    // Records navigation calls as strings instead of changing routes.
    PRecordingNavigation m_navigation;
    PTestWindow m_window;
    // Set by m_window.show; not valid once the window is reset.
    OnboardingPage *m_page = nullptr;
};

P_TEST_MAIN(TestOnboardingPage)
#include "test_onboarding_page.moc"
