// The web portal's pages on the local backend: where account mails and the auth redirects lead, each
// handing its link on to the application's own scheme.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

namespace {
QString openLink(const QByteArray& page)
{
    const QRegularExpression anchor(QStringLiteral("id=\"open\" href=\"([^\"]*)\""));
    const QRegularExpressionMatch match = anchor.match(QString::fromUtf8(page));
    return match.hasMatch() ? match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")) : QString();
}

QByteArray pathAndQuery(const QString& url)
{
    return QUrl(url).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
}
}

class TestPortalPage : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    void pagesHandTheirLinkToTheApplication_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("link");
        const QByteArray portal = "/storage/v1/object/public/parlivo_public/portal";
        QTest::newRow("sign-up redirect") << QByteArray("/verify-email?tryApp=true&code=c-1")
                                          << "parlivo://verify-email?tryApp=true&code=c-1";
        QTest::newRow("reset redirect") << QByteArray("/password-reset/update?tryApp=true&token_hash=pkce_1&type=recovery")
                                        << "parlivo://password-reset/update?tryApp=true&token_hash=pkce_1&type=recovery";
        QTest::newRow("e-mail change") << portal + "/email-change?token=t%2B1" << "parlivo://email-change?token=t%2B1";
        QTest::newRow("account deletion") << portal + "/verify-delete-account?token=t2"
                                          << "parlivo://verify-delete-account?token=t2";
        // Where the auth service sends a link whose redirect it did not accept.
        QTest::newRow("portal address") << portal + "?code=c-2" << "parlivo://?code=c-2";
        QTest::newRow("portal address with a slash") << portal + "/?code=c-3" << "parlivo://?code=c-3";
        QTest::newRow("portal address, tokens in the fragment") << portal << "parlivo://";
    }

    void pagesHandTheirLinkToTheApplication()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, link);
        const auto reply = m_server.request("GET", target);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
        QCOMPARE(openLink(reply.body), link);
        QVERIFY(reply.body.contains("location.hash")); // the fragment is added by the page
    }

    void mailedLinksReachThePages()
    {
        // The path a real mail takes: the confirmation link, the auth service's redirect, the page.
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("portal"));
        const QString redirect = m_server.url().toString(QUrl::StripTrailingSlash) + QStringLiteral("/verify-email?tryApp=true");
        QJsonObject body{{"email", email}, {"password", "secret-123"}, {"code_challenge", QString(43, QLatin1Char('a'))},
                         {"code_challenge_method", "plain"}};
        const auto signUp = m_server.auth("POST", "/signup?redirect_to=" + QUrl::toPercentEncoding(redirect), body);
        QVERIFY2(signUp.status == 200, signUp.body.constData());
        const QString confirmation = m_server.lastMail(email, QStringLiteral("confirmation")).value("link").toString();
        QVERIFY2(confirmation.contains(QStringLiteral("/auth/v1/verify")), qPrintable(confirmation));

        const auto redirected = m_server.request("GET", pathAndQuery(confirmation));
        QCOMPARE(redirected.status, 303);
        const QString location = QString::fromUtf8(redirected.header("Location"));
        QVERIFY2(location.startsWith(redirect), qPrintable(location));

        const auto page = m_server.request("GET", pathAndQuery(location));
        QCOMPARE(page.status, 200);
        const QUrl link(openLink(page.body));
        QCOMPARE(link.scheme(), QStringLiteral("parlivo"));
        QCOMPARE(link.host(), QStringLiteral("verify-email"));
        QVERIFY(!QUrlQuery(link).queryItemValue(QStringLiteral("code")).isEmpty());
    }

    // An application built for another port than the server's (PARLIVO_DEVSERVER_PORT set for the server alone,
    // say) asks for a redirect the server does not accept: the confirmation then lands on the portal's own
    // address on the server's port, which hands the sign-in code to the application as well.
    void aRedirectToAnotherPortEndsOnThePortal()
    {
        const int port = m_server.url().port();
        QVERIFY(port > 0 && port != 54321);
        const QString elsewhere = QStringLiteral("http://127.0.0.1:%1/verify-email?tryApp=true").arg(port == 54371 ? 54372 : 54371);
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("portal-port"));
        QJsonObject body{{"email", email}, {"password", "secret-123"}, {"code_challenge", QString(43, QLatin1Char('a'))},
                         {"code_challenge_method", "plain"}};
        const auto signUp = m_server.auth("POST", "/signup?redirect_to=" + QUrl::toPercentEncoding(elsewhere), body);
        QVERIFY2(signUp.status == 200, signUp.body.constData());
        const QString confirmation = m_server.lastMail(email, QStringLiteral("confirmation")).value("link").toString();

        const auto redirected = m_server.request("GET", pathAndQuery(confirmation));
        QCOMPARE(redirected.status, 303);
        const QUrl location(QString::fromUtf8(redirected.header("Location")));
        QCOMPARE(location.port(), port);
        QCOMPARE(location.path(), QStringLiteral("/storage/v1/object/public/parlivo_public/portal"));
        const QString code = QUrlQuery(location).queryItemValue(QStringLiteral("code"));
        QVERIFY2(!code.isEmpty(), qPrintable(location.toString()));

        const auto page = m_server.request("GET", pathAndQuery(location.toString()));
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        const QUrl link(openLink(page.body));
        QCOMPARE(link.scheme(), QStringLiteral("parlivo"));
        QCOMPARE(link.host(), QString());
        QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("code")), code);
    }

    void whatIsShownIsEscaped()
    {
        const auto reply = m_server.request("GET", "/verify-email?x=%22%3E%3Cscript%3Ealert(1)%3C/script%3E&y=\"><b>");
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.body.contains("\"><b>"));
        QVERIFY(!reply.body.contains("<script>alert"));
    }

    void otherPathsAndMethods()
    {
        QCOMPARE(m_server.request("POST", "/verify-email?code=1", "x").status, 405);
        QCOMPARE(m_server.request("GET", "/settings").status, 404);
        QCOMPARE(m_server.request("POST", "/storage/v1/object/public/parlivo_public/portal?code=1", "x").status, 405);
        QCOMPARE(m_server.request("GET", "/storage/v1/object/public/parlivo_public/portals").status, 404);
        // The public files next to the portal are still served.
        QCOMPARE(m_server.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml").status, 200);
    }
};

P_TEST_GUILESS_MAIN(TestPortalPage)
#include "test_portal_page.moc"
