/*
 * Checks each rule of PAuthFormRules against a table of inputs and the key it should give back,
 * compared by name, with "valid" where a rule returns none. Each row names the rule, the value, a
 * second value that only the two confirmation rules read, and the expected name. rules() picks the
 * function by that name.
 */
#include "app/features/authentication/ui/auth_form_rules.h"
#include "support/test_main.h"

#include <QTest>

using Key = PAuthFormRules::Key;

namespace {

// Turns a rule's result into comparable text: the key's name, or "valid" when the optional is
// empty, so a failure prints both sides readably.
QString name(const std::optional<Key> &key)
{
    return key ? PAuthenticationStrings::keyName(*key) : QStringLiteral("valid");
}

} // namespace

class TestAuthFormRules : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected");
        QTest::newRow("email empty") << "email" << "" << "" << "enterYourEmail";
        // Tab and no-break space count as empty. The rows after show that an '@' anywhere passes,
        // even alone, and that padding round an address is accepted.
        QTest::newRow("email blank") << "email" << " \t\u00A0" << "" << "enterYourEmail";
        QTest::newRow("email no at") << "email" << "owner.example.com" << "" << "enterValidEmail";
        QTest::newRow("email only at") << "email" << " @ " << "" << "valid";
        QTest::newRow("email padded") << "email" << "  a@b  " << "" << "valid";
        QTest::newRow("login password empty") << "loginPassword" << "" << "" << "enterYourPassword";
        // A blank sign-in password passes; only an empty one is refused, unlike the name rule
        // below.
        QTest::newRow("login password blank") << "loginPassword" << " " << "" << "valid";
        QTest::newRow("name blank") << "name" << "  " << "" << "enterYourName";
        QTest::newRow("name") << "name" << " Anna " << "" << "valid";
        QTest::newRow("new password empty") << "newPassword" << "" << "" << "enterPassword";
        QTest::newRow("new password five") << "newPassword" << "abcde" << "" << "passwordMinLength";
        // Blanks count towards the length: five spaces fail on length, not emptiness, and "abcde "
        // reaches six and passes.
        QTest::newRow("new password five blanks") << "newPassword" << "     " << "" << "passwordMinLength";
        QTest::newRow("new password six") << "newPassword" << "abcdef" << "" << "valid";
        QTest::newRow("new password trailing blank") << "newPassword" << "abcde " << "" << "valid";
        QTest::newRow("confirmation equal") << "confirmation" << "abcdef" << "abcdef" << "valid";
        // Two empty values are equal, so the sign-up confirmation passes; the reset confirmation
        // asks for its own entry first.
        QTest::newRow("confirmation both empty") << "confirmation" << "" << "" << "valid";
        // One trailing blank is enough to differ: the comparison is exact.
        QTest::newRow("confirmation differs") << "confirmation" << "abcdef" << "abcdef " << "passwordsDoNotMatch";
        QTest::newRow("reset confirmation empty") << "resetConfirmation" << "" << "" << "confirmPassword";
        QTest::newRow("reset confirmation differs") << "resetConfirmation" << "x" << "y" << "passwordsDoNotMatch";
        QTest::newRow("reset confirmation equal") << "resetConfirmation" << "abcdef" << "abcdef" << "valid";
    }

    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, expected);
        std::optional<Key> result;
        if (rule == QLatin1String("email"))
            result = PAuthFormRules::email(value);
        else if (rule == QLatin1String("loginPassword"))
            result = PAuthFormRules::loginPassword(value);
        else if (rule == QLatin1String("name"))
            result = PAuthFormRules::name(value);
        else if (rule == QLatin1String("newPassword"))
            result = PAuthFormRules::newPassword(value);
        else if (rule == QLatin1String("confirmation"))
            result = PAuthFormRules::confirmation(value, other);
        else
            result = PAuthFormRules::resetConfirmation(value, other);
        QCOMPARE(name(result), expected);
    }

    void minimumLength()
    {
        // Pins the minimum that the "five" and "six" rows rely on.
        QCOMPARE(PAuthFormRules::minimumPasswordLength, 6);
    }
};

P_TEST_GUILESS_MAIN(TestAuthFormRules)
#include "test_auth_form_rules.moc"
