/*
 * Table-driven tests for two password-reset rules: extracting the recovery token hash from a link,
 * and recognising the error that means a new password equals the old one. Each _data slot lists
 * named cases, and its matching slot rebuilds the input from the row and compares the rule's
 * result with the expected column.
 */
#include "app/features/authentication/domain/password_reset_rules.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

class TestPasswordResetRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenHashFromLocation_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected"); // empty: none

        QTest::newRow("recovery link") << "/password-reset/update?token_hash=abc123&type=recovery" << "abc123";
        // The hash is percent-decoded and then trimmed: %20%20abc%20 gives abc, and parameter
        // order does not matter.
        QTest::newRow("blanks around the token") << "/password-reset/update?type=recovery&token_hash=%20%20abc%20" << "abc";
        // %2B decodes to a literal plus sign, not a space.
        QTest::newRow("encoded token") << "/password-reset/update?type=recovery&token_hash=pkce_a%2Bb" << "pkce_a+b";
        // A full address with scheme, host and extra parameters such as tryApp still yields the
        // hash.
        QTest::newRow("full portal address") << "https://portal.example.com/password-reset/update?tryApp=true&type=recovery&token_hash=h1"
                                             << "h1";
        // type must be exactly recovery: another value, another case or surrounding blanks give no
        // token, unlike the hash itself, which is trimmed.
        QTest::newRow("other type") << "/password-reset/update?type=signup&token_hash=abc" << "";
        QTest::newRow("type in another case") << "/password-reset/update?type=Recovery&token_hash=abc" << "";
        QTest::newRow("type with blanks") << "/password-reset/update?type=%20recovery&token_hash=abc" << "";
        QTest::newRow("no type") << "/password-reset/update?token_hash=abc" << "";
        // A hash that is empty, or empty after trimming blanks and tabs, counts as missing.
        QTest::newRow("empty token") << "/password-reset/update?type=recovery&token_hash=" << "";
        QTest::newRow("blank token") << "/password-reset/update?type=recovery&token_hash=%20%09" << "";
        QTest::newRow("no token") << "/password-reset/update?type=recovery" << "";
        QTest::newRow("no query") << "/password-reset/update" << "";
        QTest::newRow("error link") << "/password-reset/update?error=access_denied&error_code=otp_expired" << "";
    }

    void tokenHashFromLocation()
    {
        QFETCH(QString, location);
        QFETCH(QString, expected);
        // Every case goes through QUrl, so relative paths and full addresses take the same route.
        const std::optional<QString> token = passwordRecoveryTokenHashFromUri(QUrl(location));
        // An empty expected value stands for std::nullopt; otherwise the optional must hold
        // exactly the expected string.
        if (expected.isEmpty())
            QCOMPARE(token, std::nullopt);
        else
            QCOMPARE(token, std::optional<QString>(expected));
    }

    void reusedPasswordError_data()
    {
        QTest::addColumn<int>("kind"); // 0 auth api, 1 auth (base family member), 2 other PException, 3 std, 4 none
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("expected");

        // The code same_password alone is enough, whatever the message says.
        QTest::newRow("code same_password") << 0 << "Anything" << "same_password" << true;
        // The code also counts on PAuthUnknownException, not only on PAuthApiException.
        QTest::newRow("code on another auth failure") << 1 << "x" << "same_password" << true;
        // Without the code, the message decides, ignoring case: it must name both the new and the
        // old password and say same or different.
        QTest::newRow("message different") << 0 << "New password should be different from the old password." << "" << true;
        QTest::newRow("message same, upper case") << 0 << "THE NEW PASSWORD IS THE SAME AS THE OLD PASSWORD" << "" << true;
        // Partial wording fails: only the new password, or both passwords with neither same nor
        // different.
        QTest::newRow("only new password") << 0 << "New password should be different." << "" << false;
        QTest::newRow("both without same or different") << 0 << "New password and old password given" << "" << false;
        QTest::newRow("other code") << 0 << "Password is too weak" << "weak_password" << false;
        // A PPostgrestException never matches, even with the code and the exact text.
        QTest::newRow("postgrest with the text") << 2 << "New password should be different from the old password." << "same_password" << false;
        // Neither does a std::runtime_error whose text would otherwise qualify.
        QTest::newRow("foreign exception") << 3 << "new password same as old password" << "" << false;
        QTest::newRow("no failure") << 4 << "" << "" << false;
    }

    void reusedPasswordError()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(bool, expected);
        // Stays null for kind 4, which falls to the default branch, so the rule must return false
        // for no exception at all.
        std::exception_ptr error;
        switch (kind) {
        case 0:
            error = std::make_exception_ptr(PAuthApiException(message, 422, code));
            break;
        case 1:
            error = std::make_exception_ptr(PAuthUnknownException(message, 400, code));
            break;
        case 2:
            error = std::make_exception_ptr(PPostgrestException(message, code));
            break;
        case 3:
            error = std::make_exception_ptr(std::runtime_error(message.toStdString()));
            break;
        default:
            break;
        }
        QCOMPARE(isReusedPasswordUpdateError(error), expected);
    }
};

P_TEST_GUILESS_MAIN(TestPasswordResetRules)
#include "test_password_reset_rules.moc"
