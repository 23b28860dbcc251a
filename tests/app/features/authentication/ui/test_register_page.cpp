/*
 * Tests the registration page and the email verification page against a fake auth backend, with a
 * fake URL launcher registered as the launcher plugin. init() turns off auto-confirm so sign-ups
 * wait for the mailed link. It records every auth state the notifier emits into m_states, then
 * builds and shows a fresh register page. Tests fill the four fields with fill(), tick the terms
 * by clicking a plain word of the legal sentence, and submit. They then check field errors,
 * toasts, navigation, auth state, and the fake's outbox and user records. Verification pages are
 * built directly from an address, the way a route location would supply it.
 */
#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/email_verification_page.h"
#include "app/features/authentication/ui/register_page.h"
#include "app/utils/web_links.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/widgets/link_label.h"

#include "support/fake_url_launcher.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

// Qt Test runs each private slot as a test. init and cleanup bracket every test, and initTestCase
// and cleanupTestCase bracket the whole class.
class TestRegisterPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx.initTestCase();
        // The fake launcher is registered once for the whole class and unregistered in
        // cleanupTestCase. Tests read what it was asked to open.
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), m_launcher);
    }

    void init()
    {
        m_fx.init();
        // Sign-ups need the mailed link.
        m_fx.fake().setAutoConfirm(false);
        // The launcher is reset before every test, so a failing result or error set by one test
        // does not carry into the next.
        m_launcher->clear();
        m_launcher->setResult(true);
        m_launcher->setError(nullptr);
        // Every state the auth notifier emits is appended to m_states until the subscription is
        // closed in cleanup.
        m_subscription = m_fx.container().listen(authNotifierProvider, [this](const PAuthState &state) { m_states << state; });
        m_page = std::make_unique<PRegisterPage>(m_fx.container(), m_fx.navigation);
        m_page->resize(1280, 900);
        m_page->show();
        PTestWait::settleEvents(); // the auth event stream replays its latest event on the next turn
        // Clearing only after the settle drops the replayed state, so m_states holds only states
        // caused by the test itself.
        m_states.clear();
    }

    void cleanup()
    {
        // The pages are destroyed and the subscription closed before the fixture's cleanup, so no
        // callback appends states while the fixture is torn down.
        m_verification.reset();
        m_page.reset();
        m_subscription.close();
        m_fx.cleanup();
    }

    void cleanupTestCase()
    {
        m_fx.cleanupTestCase();
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName));
    }

    void showsTheRegistrationTexts()
    {
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Create your account"));
        QCOMPARE(m_page->frame()->subtitle(),
                 QStringLiteral("Set up your owner workspace and start collecting guest feedback."));
        // Unlike the password reset page, the register page shows no badge.
        QCOMPARE(m_page->frame()->badge(), std::nullopt);
        QVERIFY(m_page->frame()->isBackButtonShown());
        QCOMPARE(child<QLabel>("authHeroTitle")->text().contains(
                     QStringLiteral("Launch a polished feedback workflow in minutes.")),
                 true);
        QCOMPARE(child<QAbstractButton>("registerSubmitButton")->text(), QStringLiteral("Create Account"));
        QCOMPARE(child<QLabel>("registerNewsletterText")->text(), QStringLiteral("Send me product updates by email"));
        QCOMPARE(child<QCheckBox>("registerNewsletterCheckbox")->accessibleName(), QStringLiteral("Send me product updates by email"));
        // Neither box is ticked on a fresh page, so tests that tick the terms start from a known
        // state.
        QVERIFY(!child<QCheckBox>("registerNewsletterCheckbox")->isChecked());
        QVERIFY(!child<QCheckBox>("registerTermsCheckbox")->isChecked());
        const QString legal = child<QLabel>("registerLegalText")->text();
        QVERIFY(legal.contains(QStringLiteral("I accept the ")));
        QVERIFY(legal.contains(QStringLiteral("terms and conditions")));
        QVERIFY(legal.contains(QStringLiteral("privacy policy")));
    }

    // Sign-up that needs confirmation ends on the verification page with the address; the link of
    // the confirmation mail signs the owner in.
    void registersAndConfirmsThroughTheMail()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("register"));
        // The padded name and address show that both are trimmed. The navigation target uses the
        // bare address, and the stored name is "Anna Owner".
        fill(QStringLiteral("  Anna Owner "), QStringLiteral(" ") + email + QStringLiteral(" "),
             QStringLiteral("secret-123"), QStringLiteral("secret-123"));
        // The sentence beside the box ticks it, as a check box's own text would.
        QTest::mouseClick(child<QLabel>("registerNewsletterText"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>("registerNewsletterCheckbox")->isChecked());
        acceptTerms();
        QTest::mouseClick(child<QAbstractButton>("registerSubmitButton"), Qt::LeftButton);

        const QString expected = QStringLiteral("go:/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
        QTRY_COMPARE(m_fx.navigation.calls, QStringList{expected});
        QCOMPARE(m_fx.app->toasts().successes(),
                 QStringList{QStringLiteral("Account created. Please verify your email to continue.")});
        // The account waits for confirmation, so nobody is signed in yet.
        QCOMPARE_STATE(m_fx.state(), PAuthState::unauthenticated);

        const QJsonObject mail = m_fx.fake().lastMail(email, QStringLiteral("confirmation"));
        QVERIFY2(!mail.isEmpty(), "no confirmation mail");

        // The verification page the router would build from that location.
        const QUrlQuery query(QUrl(expected.mid(3)));
        m_verification = std::make_unique<PEmailVerificationPage>(
            m_fx.container(), m_fx.navigation, query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded));
        m_verification->show();
        const QString message = findRequired<QLabel>(m_verification.get(), "emailVerificationMessage")->text();
        QCOMPARE(message, QStringLiteral("We sent a verification link to %1. Open the message and confirm your address "
                                         "to continue.")
                              .arg(email));

        // Following the confirmation mail's link signs the new owner in.
        QVERIFY(m_fx.backend->followAuthLink(mail.value(QStringLiteral("link")).toString()));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        QCOMPARE(m_fx.backend->currentEmail(), std::optional<QString>(email));
        // The sign-up stored the trimmed name and the ticked newsletter box in the user's
        // metadata.
        const QJsonObject metadata =
            m_fx.fake().user(*m_fx.backend->currentUserId()).value(QStringLiteral("user_metadata")).toObject();
        QCOMPARE(metadata.value(QStringLiteral("name")).toString(), QStringLiteral("Anna Owner"));
        QCOMPARE(metadata.value(QStringLiteral("newsletter_consent")).toBool(), true);
    }

    void termsMustBeAccepted()
    {
        // The fields are valid but the terms are not ticked, so submit stops with an info toast.
        // No loading state is emitted and no mail is sent.
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("terms"));
        fill(QStringLiteral("Anna"), email, QStringLiteral("secret-123"), QStringLiteral("secret-123"));
        QTest::mouseClick(child<QAbstractButton>("registerSubmitButton"), Qt::LeftButton);
        QCOMPARE(m_fx.app->toasts().infos(),
                 QStringList{QStringLiteral("Please accept the terms and conditions to continue.")});
        QVERIFY(!m_states.contains(PAuthState::loading));
        QTest::qWait(50); // a fixed wait: nothing is sent in it
        QVERIFY(m_fx.fake().outbox(email).isEmpty());
    }

    void validatesOnSubmit_data()
    {
        // Each expected list holds the name, email, password and confirmation errors in that
        // order, with an empty entry for no error. The rows show the rules: a blank name counts as
        // empty, and "a@b" passes as an address. Padding counts toward the six characters ("abcde
        // " passes). An empty confirmation beside an empty password gets no error of its own.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QStringList>("errors"); // name, e-mail, password, confirmation
        QTest::newRow("empty") << "" << "" << "" << ""
                               << QStringList{"Enter your name", "Enter your email", "Enter a password", ""};
        QTest::newRow("blank name") << "   " << "a@b" << "secret" << "secret"
                                    << QStringList{"Enter your name", "", "", ""};
        QTest::newRow("no at sign") << "Anna" << "anna.example.com" << "secret" << "secret"
                                    << QStringList{"", "Enter a valid email", "", ""};
        QTest::newRow("five characters") << "Anna" << "a@b" << "abcde" << "abcde"
                                         << QStringList{"", "", "Password must be at least 6 characters", ""};
        QTest::newRow("trailing space counts") << "Anna" << "a@b" << "abcde " << "abcde "
                                               << QStringList{"", "", "", ""};
        QTest::newRow("mismatch") << "Anna" << "a@b" << "secret-1" << "secret-2"
                                  << QStringList{"", "", "", "Passwords do not match"};
    }

    void validatesOnSubmit()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QStringList, errors);
        fill(name, email, password, confirmation);
        // Terms unticked: a valid form stops at the terms, an invalid one at the fields.
        QTest::mouseClick(child<QAbstractButton>("registerSubmitButton"), Qt::LeftButton);
        // These are the four error labels, in the same order as the expected list.
        const char *fields[] = {"registerNameFieldError", "registerEmailFieldError", "registerPasswordFieldError",
                                "registerConfirmPasswordFieldError"};
        for (int i = 0; i < 4; ++i) {
            auto *error = child<QLabel>(fields[i]);
            QCOMPARE(error->isVisibleTo(m_page.get()) ? error->text() : QString(), errors.at(i));
        }
        // A row whose four expected errors are all empty is a valid form. It reaches only the
        // terms check and gets exactly one info toast, while an invalid form gets none.
        const bool valid = errors.join(QString()).isEmpty();
        QCOMPARE(m_fx.app->toasts().infos().size(), valid ? 1 : 0);
        // No row reaches the backend, so the loading state never appears.
        QVERIFY(!m_states.contains(PAuthState::loading));
    }

    // A backend that confirms sign-ups by mail answers a known address as it answers a new one, so nobody learns
    // which addresses have accounts: the page goes on to the verification page as for a new address (never
    // "already exists"). A confirmed account gets no mail; one still waiting for confirmation gets it again.
    void existingAddressGoesOnToTheVerificationPage_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed account") << true;
        QTest::newRow("unconfirmed account") << false;
    }

    void existingAddressGoesOnToTheVerificationPage()
    {
        QFETCH(bool, confirmed);
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("existing"));
        // A confirmed account is created directly in the fake. An unconfirmed one is made by a
        // plain sign-up, which sends its own first confirmation mail. The count is taken
        // afterwards.
        if (confirmed)
            m_fx.fake().createOwner(email);
        else
            P_AWAIT_DONE(m_fx.backend->supabase()->auth().signUp(email, QStringLiteral("first-secret")));
        const qsizetype mails = m_fx.fake().outbox(email, QStringLiteral("confirmation")).size();
        fill(QStringLiteral("Anna"), email, QStringLiteral("secret-123"), QStringLiteral("secret-123"));
        acceptTerms();
        QTest::mouseClick(child<QAbstractButton>("registerSubmitButton"), Qt::LeftButton);

        QTRY_COMPARE(m_fx.navigation.calls,
                     QStringList{QStringLiteral("go:/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email))});
        QCOMPARE(m_fx.app->toasts().successes(),
                 QStringList{QStringLiteral("Account created. Please verify your email to continue.")});
        QVERIFY(m_fx.app->toasts().errors().isEmpty());
        QCOMPARE_STATE(m_fx.state(), PAuthState::unauthenticated);
        // A confirmed account gets no new mail, and one still waiting for confirmation gets
        // exactly one more.
        QCOMPARE(m_fx.fake().outbox(email, QStringLiteral("confirmation")).size(), mails + (confirmed ? 0 : 1));
    }

    // The sentence labels the terms box: its two pages are its only links (for the keyboard and a
    // screen reader alike), a click on its other words ticks the box, and the box is named by it.
    void legalSentence()
    {
        auto *legal = child<PLinkLabel>("registerLegalText");
        QCheckBox *terms = child<QCheckBox>("registerTermsCheckbox");
        // The sentence has exactly two links, and its plain text is the sentence without link
        // markup.
        QCOMPARE(legal->links().size(), 2);
        QCOMPARE(legal->links().at(0).text, QStringLiteral("terms and conditions"));
        QCOMPARE(legal->links().at(1).text, QStringLiteral("privacy policy"));
        QCOMPARE(legal->plainText(), QStringLiteral("I accept the terms and conditions and privacy policy"));

        // The accessibility tree gives the label two link children. The terms box carries the
        // whole sentence as its name, and a Label relation points back to the label.
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(legal);
        QCOMPARE(text->childCount(), 2);
        QCOMPARE(text->child(0)->role(), QAccessible::Link);
        QCOMPARE(text->child(0)->text(QAccessible::Name), QStringLiteral("terms and conditions"));
        QCOMPARE(text->child(1)->text(QAccessible::Name), QStringLiteral("privacy policy"));
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(terms);
        QCOMPARE(box->role(), QAccessible::CheckBox);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("I accept the terms and conditions and privacy policy"));
        const auto labels = box->relations(QAccessible::Label);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [text](const auto &relation) { return relation.first == text; }));

        // A click on plain words toggles the box, so two clicks leave it unticked again.
        clickLegalWords();
        QVERIFY(terms->isChecked());
        clickLegalWords();
        QVERIFY(!terms->isChecked());

        // The links open their pages and leave the box alone.
        text->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The first link was pressed through its accessible action. The launcher gets the terms
        // URL for the en-US locale, fetched asynchronously through P_AWAIT.
        QTRY_COMPARE(m_launcher->launched().size(), 1);
        P_AWAIT(termsUrl, getTermsAndConditionsURL(PLocale(u"en", u"US")));
        QCOMPARE(m_launcher->launched().constFirst(), termsUrl);
        // Emitting linkActivated with the "privacy" key does what a click on the second link would
        // do.
        Q_EMIT legal->linkActivated(QStringLiteral("privacy"));
        QTRY_COMPARE(m_launcher->launched().size(), 2);
        P_AWAIT(privacyUrl, getPrivacyPolicyURL(PLocale(u"en", u"US")));
        QCOMPARE(m_launcher->launched().at(1), privacyUrl);
        // Opening both pages left the box unticked and raised no error toast.
        QVERIFY(!terms->isChecked());
        QVERIFY(m_fx.app->toasts().errors().isEmpty());
    }

    void legalLinkThatDoesNotOpen()
    {
        // When the launcher reports that it could not open the link, the page shows an error toast
        // instead.
        m_launcher->setResult(false);
        Q_EMIT child<QLabel>("registerLegalText")->linkActivated(QStringLiteral("terms"));
        QTRY_COMPARE(m_fx.app->toasts().errors(),
                     QStringList{QStringLiteral("We could not open that link right now.")});
    }

    void backAndLoginLink()
    {
        // Back replaces the route with the login page. With a navigation depth of 1, the login
        // button pops back instead of adding a new route.
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
        m_fx.navigation.depth = 1;
        child<QAbstractButton>("registerLoginButton")->click();
        QCOMPARE(m_fx.navigation.calls, (QStringList{QStringLiteral("go:/login"), QStringLiteral("pop")}));
    }

    // ---- the verification page

    void verificationWithoutAddress()
    {
        // An address of only spaces is treated as none: the message names no address, and resend
        // fails with an error toast.
        m_verification = std::make_unique<PEmailVerificationPage>(m_fx.container(), m_fx.navigation, QStringLiteral("   "));
        m_verification->show();
        QCOMPARE(m_verification->frame()->title(), QStringLiteral("Check your email"));
        QCOMPARE(m_verification->frame()->badge(), std::optional<QString>(QStringLiteral("Verification required")));
        QCOMPARE(findRequired<QLabel>(m_verification.get(), "emailVerificationMessage")->text(),
                 QStringLiteral("We sent a verification link to your email address. Open the message and confirm "
                                "your address to continue."));
        findRequired<QPushButton>(m_verification.get(), "emailVerificationResendButton")->click();
        QCOMPARE(m_fx.app->toasts().errors(),
                 QStringList{QStringLiteral("We could not determine which email address to resend to. Please go back "
                                            "and sign up again.")});
    }

    void verificationResendsTheMail()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("resend"));
        // The sign-up sends one confirmation mail, and a resend adds a second. Its redirect_to
        // points back at the verification route.
        P_AWAIT_DONE(m_fx.backend->supabase()->auth().signUp(email, QStringLiteral("secret-123")));
        QCOMPARE(m_fx.fake().outbox(email, QStringLiteral("confirmation")).size(), 1);
        m_verification = std::make_unique<PEmailVerificationPage>(m_fx.container(), m_fx.navigation, email);
        m_verification->show();
        auto *resend = findRequired<QPushButton>(m_verification.get(), "emailVerificationResendButton");
        resend->click();
        QTRY_COMPARE(m_fx.app->toasts().successes(), QStringList{QStringLiteral("Verification email resent.")});
        const QJsonArray mails = m_fx.fake().outbox(email, QStringLiteral("confirmation"));
        QCOMPARE(mails.size(), 2);
        QCOMPARE(QUrl(mails.at(1).toObject().value(QStringLiteral("redirect_to")).toString()).path(),
                 QStringLiteral("/verify-email"));
        // The button is enabled again once the resend has finished.
        QVERIFY(resend->isEnabled());
    }

    // A failed resend is reported under the page's context and shown as a toast.
    void verificationResendFailure()
    {
        // The resend for this address fails. The failure is logged under the page's context and
        // shown as one error toast, with no success toast.
        m_verification = std::make_unique<PEmailVerificationPage>(m_fx.container(), m_fx.navigation,
                                                                  QStringLiteral("not-an-address"));
        m_verification->show();
        findRequired<QPushButton>(m_verification.get(), "emailVerificationResendButton")->click();
        QTRY_COMPARE(m_fx.app->toasts().errors().size(), 1);
        QVERIFY(m_fx.log.contains(PTestLog::Level::Error, QStringLiteral("EmailVerificationPage.resend failed")));
        QVERIFY(m_fx.app->toasts().successes().isEmpty());
    }

    void verificationBackSignsOut()
    {
        // The owner is signed in first, so the back button has a session to end before it goes to
        // the login page.
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("back"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        m_verification = std::make_unique<PEmailVerificationPage>(m_fx.container(), m_fx.navigation, email);
        m_verification->show();
        findRequired<QPushButton>(m_verification.get(), "emailVerificationBackButton")->click();
        QTRY_COMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
        QVERIFY(!m_fx.backend->currentUserId());
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::unauthenticated));
    }

private:
    // The fields are typed in form order: name, email, password, confirmation.
    void fill(const QString &name, const QString &email, const QString &password, const QString &confirmation)
    {
        typeInto(m_page.get(), QStringLiteral("registerNameField"), name);
        typeInto(m_page.get(), QStringLiteral("registerEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("registerPasswordField"), password);
        typeInto(m_page.get(), QStringLiteral("registerConfirmPasswordField"), confirmation);
    }
    // A click toggles the box, so this must be called only while the box is unticked.
    void acceptTerms()
    {
        clickLegalWords();
        QVERIFY(child<QCheckBox>("registerTermsCheckbox")->isChecked());
    }
    // A click on the first word of the legal sentence, which is no link.
    void clickLegalWords()
    {
        // The click lands 2 pixels inside the left edge and half a line down, on the sentence's
        // first plain word. For example, with the contents rect at (0,0) and a font height of 16,
        // it lands at (2, 8).
        auto *legal = child<PLinkLabel>("registerLegalText");
        const QRect text = legal->contentsRect();
        QTest::mouseClick(legal, Qt::LeftButton, {}, QPoint(text.left() + 2, text.top() + legal->fontMetrics().height() / 2));
    }
    // The default argument passes the caller's source location on to findRequired, not this
    // helper's.
    template<typename T>
    T *child(const char *name, std::source_location where = std::source_location::current()) const
    {
        return findRequired<T>(m_page.get(), name, where);
    }

    // Declared first, so it is destroyed after the pages and the subscription.
    Fixture m_fx;
    // Created with the test object and shared with the plugin registry, which keeps it from
    // initTestCase to cleanupTestCase.
    std::shared_ptr<PFakeUrlLauncher> m_launcher = std::make_shared<PFakeUrlLauncher>();
    ProviderSubscription m_subscription;
    // Holds the auth states emitted since init's settle. Tests check it for a loading state to see
    // whether a request started.
    QList<PAuthState> m_states;
    std::unique_ptr<PRegisterPage> m_page;
    // Set only by tests of the verification page, and reset in cleanup before the register page.
    std::unique_ptr<PEmailVerificationPage> m_verification;
};

P_TEST_MAIN(TestRegisterPage)
#include "test_register_page.moc"
