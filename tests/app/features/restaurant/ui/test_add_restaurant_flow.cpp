#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/add_restaurant_flow.h"
#include "app/features/settings/data/settings_repository.h"
#include "app/ui/design/design.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/backend/auth_client.h"
#include "platform/widgets/toast_messenger.h"

#include "app/features/restaurant/restaurant_test_support.h"
#include "support/devserver_launcher.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PRestaurantTest;
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;
using Outcome = PTaskSettle::Settled<std::optional<RestaurantModel>>;

// The add-restaurant flow and its dialog, on screen over the local backend.
class TestAddRestaurantFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_design.initialize(m_log.logger);
        m_design.apply(false);
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = makeDataSource(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        m_prefs = makePrefs(m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_settings = std::make_unique<PSettingsRepository>(m_supabase, m_prefs, m_log.logger, nullptr);
    }

    void init()
    {
        m_log.entries.clear();
        m_outcome.reset();
        m_container = std::make_unique<ProviderContainer>(
            baseOverrides(m_log.logger, m_supabase, m_prefs, PAuthState::authenticated));
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
    }

    void cleanup()
    {
        m_window.reset();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        m_restaurants.reset();
        m_settings.reset();
        if (m_supabase)
            PTaskSettle::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    void dialogAsksForAName()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        QDialog *dialog = startFlow();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("addRestaurantTitle"))->text(),
                 QStringLiteral("Add a new restaurant"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("addRestaurantNameLabel"))->text(), QStringLiteral("Name"));
        QCOMPARE(button(dialog, "addRestaurantCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(button(dialog, "addRestaurantConfirm")->text(), QStringLiteral("Create"));
        auto *field = nameField(dialog);
        QVERIFY(field->text().isEmpty());
        QTRY_VERIFY(field->hasFocus());
        QTest::mouseClick(button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
    }

    void cancellingCreatesNothing()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        QPointer<QDialog> dialog = startFlow();
        QTest::keyClicks(nameField(dialog), QStringLiteral("Never mind"));
        QTest::mouseClick(button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
        QVERIFY(!m_outcome->error);
        QCOMPARE(*m_outcome->value, std::nullopt);
        QTRY_VERIFY(!dialog);
        QVERIFY(!PToastMessenger::find(m_window.get()));
        RESTAURANT_AWAIT(list, m_restaurants->listRestaurants());
        QVERIFY(list.isEmpty());
    }

    void escapeDismissesLikeCancel()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        QDialog *dialog = startFlow();
        QTest::keyClicks(nameField(dialog), QStringLiteral("Not now"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(m_outcome);
        QCOMPARE(*m_outcome->value, std::nullopt);
        RESTAURANT_AWAIT(list, m_restaurants->listRestaurants());
        QVERIFY(list.isEmpty());
    }

    void blankNameKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("tab and no-break space") << QStringLiteral("\t\u00a0 ");
    }

    void blankNameKeepsTheDialogOpen()
    {
        QFETCH(QString, typed);
        QVERIFY(!signInNewOwner().isEmpty());
        QDialog *dialog = startFlow();
        nameField(dialog)->setText(typed);
        QTest::mouseClick(button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // Shown on the screen under the dialog.
        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        QVERIFY(messenger && messenger->current());
        QCOMPARE(messenger->window(), m_window.get());
        QCOMPARE(messenger->current()->text(), QStringLiteral("Please enter a name."));
        QVERIFY(!m_outcome);
        QTest::mouseClick(button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
    }

    void enterOnABlankNameDoesNothing()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        QDialog *dialog = startFlow();
        QTest::keyClicks(nameField(dialog), QStringLiteral("  "));
        QTest::keyClick(nameField(dialog), Qt::Key_Return);
        QTest::keyClick(nameField(dialog), Qt::Key_Enter);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QVERIFY(!PToastMessenger::find(m_window.get()));
        QVERIFY(!m_outcome);
        QTest::mouseClick(button(dialog, "addRestaurantCancel"), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
    }

    void createsTheTrimmedNameAndSelectsIt_data()
    {
        QTest::addColumn<bool>("pressEnter");
        QTest::newRow("button") << false;
        QTest::newRow("enter") << true;
    }

    void createsTheTrimmedNameAndSelectsIt()
    {
        QFETCH(bool, pressEnter);
        const QString userId = signInNewOwner();
        QVERIFY(!userId.isEmpty());
        RESTAURANT_AWAIT(existing, m_restaurants->createRestaurant(QStringLiteral("Existing")));
        auto subscription = m_container->listen(restaurantNotifierProvider, [](const auto &) {});
        RESTAURANT_AWAIT(before, m_container->future(restaurantNotifierProvider));
        QCOMPARE(before, std::optional<RestaurantModel>(existing));

        QDialog *dialog = startFlow();
        QTest::keyClicks(nameField(dialog), QStringLiteral("  Corner Bistro  "));
        if (pressEnter)
            QTest::keyClick(nameField(dialog), Qt::Key_Return);
        else
            QTest::mouseClick(button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
        QVERIFY2(!m_outcome->error, describe(m_outcome->error).constData());
        const std::optional<RestaurantModel> created = *m_outcome->value;
        QVERIFY(created);
        QCOMPARE(created->name(), QStringLiteral("Corner Bistro"));

        QCOMPARE(m_container->read(restaurantListProvider).requireValue(), (QList<RestaurantModel>{existing, *created}));
        QCOMPARE(m_container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(created->id()));
        QTRY_COMPARE(m_container->read(restaurantNotifierProvider).value(),
                     std::optional<std::optional<RestaurantModel>>(created));
        RESTAURANT_AWAIT(row, m_settings->getUserSettings(userId));
        QCOMPARE(row->selectedRestaurantId(), std::optional<QString>(created->id()));
        QVERIFY(!PToastMessenger::find(m_window.get()) || !PToastMessenger::find(m_window.get())->current());
    }

    void failureIsReportedAndShown()
    {
        // Signed out underneath: the creation fails with "Not authenticated", a failure the user
        // texts recognise.
        RESTAURANT_AWAIT_DONE(m_supabase->auth().signOut());
        QDialog *dialog = startFlow();
        QTest::keyClicks(nameField(dialog), QStringLiteral("Orphan"));
        QTest::mouseClick(button(dialog, "addRestaurantConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_outcome);
        QVERIFY(!m_outcome->error);
        QCOMPARE(*m_outcome->value, std::nullopt);
        QCOMPARE(m_log.count(Level::Error, QStringLiteral("runAddRestaurantFlow failed")), 1);
        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        QVERIFY(messenger && messenger->current());
        QCOMPARE(messenger->current()->text(), QStringLiteral("Please sign in again and retry."));
    }

    void closingTheScreenEndsTheFlow()
    {
        QVERIFY(!signInNewOwner().isEmpty());
        QVERIFY(startFlow());
        m_window.reset(); // the dialog goes with its screen
        QTRY_VERIFY(m_outcome);
        QVERIFY(!m_outcome->error);
        QCOMPARE(*m_outcome->value, std::nullopt);
    }

private:
    // Starts the flow over the window; its outcome lands in m_outcome. Returns the dialog.
    QDialog *startFlow()
    {
        m_running = collect(runAddRestaurantFlow(m_window.get(), *m_container));
        QDialog *dialog = m_window->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"));
        if (dialog)
            QTest::qWaitForWindowExposed(dialog);
        return dialog;
    }

    QCoro::Task<void> collect(QCoro::Task<std::optional<RestaurantModel>> task)
    {
        Outcome outcome;
        try {
            outcome.value = co_await std::move(task);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.done = true;
        m_outcome = outcome;
    }

    static QLineEdit *nameField(QDialog *dialog)
    {
        return dialog->findChild<QLineEdit *>(QStringLiteral("addRestaurantNameField"));
    }

    static QPushButton *button(QDialog *dialog, const char *name)
    {
        return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    QString signInNewOwner()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("addflow"));
        if (m_server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        if (PTaskSettle::settle(m_supabase->auth().signInWithPassword(email, QStringLiteral("secret-123"))).error)
            return {};
        return m_supabase->currentUserId().value_or(QString());
    }

    PDesign m_design;
    LogCapture m_log;
    std::unique_ptr<PDevServerLauncher> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PSettingsRepository> m_settings;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    std::optional<Outcome> m_outcome;
    std::optional<QCoro::Task<void>> m_running;
};

QTEST_MAIN(TestAddRestaurantFlow)
#include "test_add_restaurant_flow.moc"
