#include "auth_page_fixture.h"

#include "app/features/authentication/ui/register_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace PAuthUiTest;

// Against a backend that needs no confirmation: the sign-up signs the owner in and goes to "/".
class TestRegisterPageWithoutConfirmation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(m_log.logger, &error, {}, true), qPrintable(error));
        m_prefs = PAuthTest::makePrefs(m_log.logger);
    }

    void cleanupTestCase()
    {
        m_backend.signOut();
        PAuthTest::disposeDataSource(m_backend.supabase);
    }

    void signUpWithSessionGoesHome()
    {
        auto container = makeContainer(m_backend, m_log, m_prefs);
        RecordingNavigation navigation;
        PRegisterPage page(*container, navigation);
        page.show();
        QTest::qWait(0);
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("instant"));
        typeInto(&page, QStringLiteral("registerNameField"), QStringLiteral("Anna"));
        typeInto(&page, QStringLiteral("registerEmailField"), email);
        typeInto(&page, QStringLiteral("registerPasswordField"), QStringLiteral("secret-123"));
        typeInto(&page, QStringLiteral("registerConfirmPasswordField"), QStringLiteral("secret-123"));
        Q_EMIT page.findChild<QLabel *>(QStringLiteral("registerLegalText"))->linkActivated(QStringLiteral("accept"));
        QTest::keyClick(page.findChild<QLineEdit *>(QStringLiteral("registerConfirmPasswordField")), Qt::Key_Return);
        QTRY_COMPARE(navigation.calls, QStringList{QStringLiteral("go:/")});
        QCOMPARE_STATE(container->read(authNotifierProvider), PAuthState::authenticated);
        QVERIFY(toasts(m_log, QStringLiteral("success")).isEmpty());
        QCOMPARE(m_backend.supabase->currentUser()->email, email);
    }

private:
    PAuthTest::LogCapture m_log;
    Backend m_backend;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
};

QTEST_MAIN(TestRegisterPageWithoutConfirmation)
#include "test_register_page_without_confirmation.moc"
