#include "auth_page_fixture.h"

#include "app/features/authentication/ui/register_page.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace PAuthUiTest;

// Against a backend that needs no confirmation: the sign-up signs the owner in and goes to "/".
class TestRegisterPageWithoutConfirmation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx.initTestCase(); }
    void init()
    {
        m_fx.init();
        m_fx.fake().setAutoConfirm(true);
    }
    void cleanup() { m_fx.cleanup(); }
    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    void signUpWithSessionGoesHome()
    {
        PRegisterPage page(m_fx.container(), m_fx.navigation);
        page.show();
        PTestWait::settleEvents();
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("instant"));
        submit(page, email);
        QTRY_COMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/")});
        QCOMPARE_STATE(m_fx.state(), PAuthState::authenticated);
        QVERIFY(m_fx.app->toasts().successes().isEmpty());
        QCOMPARE(m_fx.backend->currentEmail(), std::optional<QString>(email));
        QVERIFY(m_fx.fake().outbox(email).isEmpty());
    }

    // Only a backend that signs new owners in at once says that an address is taken: then the page shows it.
    void existingAccountShowsTheText()
    {
        PRegisterPage page(m_fx.container(), m_fx.navigation);
        page.show();
        PTestWait::settleEvents();
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("existing"));
        m_fx.fake().createOwner(email);
        submit(page, email);
        QTRY_COMPARE(m_fx.app->toasts().errors(), QStringList{QStringLiteral("An account with this email already exists.")});
        QVERIFY(m_fx.navigation.calls.isEmpty());
        QCOMPARE_STATE(m_fx.state(), PAuthState::unauthenticated);
    }

private:
    // Fills the form for `email`, accepts the terms and submits with Enter.
    static void submit(PRegisterPage &page, const QString &email)
    {
        typeInto(&page, QStringLiteral("registerNameField"), QStringLiteral("Anna"));
        typeInto(&page, QStringLiteral("registerEmailField"), email);
        typeInto(&page, QStringLiteral("registerPasswordField"), QStringLiteral("secret-123"));
        typeInto(&page, QStringLiteral("registerConfirmPasswordField"), QStringLiteral("secret-123"));
        findRequired<QCheckBox>(&page, "registerTermsCheckbox")->click();
        QTest::keyClick(findRequired<QLineEdit>(&page, "registerConfirmPasswordField"), Qt::Key_Return);
    }

    Fixture m_fx;
};

P_TEST_MAIN(TestRegisterPageWithoutConfirmation)
#include "test_register_page_without_confirmation.moc"
