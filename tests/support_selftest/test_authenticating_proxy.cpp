#include "support/test_main.h"
#include "tests/support/authenticating_proxy.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// One answer on the connection: its head and (by its Content-Length) its body.
struct Answer
{
    QByteArray head;
    QByteArray body;

    // The values of every field of that name, in order.
    QByteArrayList fields(const QByteArray &name) const
    {
        QByteArrayList values;
        const QList<QByteArray> lines = head.split('\n');
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                values.append(line.mid(colon + 1).trimmed());
        }
        return values;
    }
};

// A client that writes requests as it likes and reads the proxy's answers byte for byte.
class RawClient
{
public:
    explicit RawClient(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    std::optional<Answer> ask(const QByteArray &requestLine, const QByteArray &credentials = {})
    {
        QByteArray request = requestLine + "\r\nHost: parlivo-office.test\r\n";
        if (!credentials.isEmpty())
            request += "Proxy-Authorization: " + credentials + "\r\n";
        m_socket.write(request + "\r\n");
        Answer answer;
        qsizetype length = -1;
        const bool whole = QTest::qWaitFor([&] {
            m_buffer += m_socket.readAll();
            if (length < 0) {
                const qsizetype end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return false;
                answer.head = m_buffer.left(end);
                m_buffer.remove(0, end + 4);
                length = answer.fields("Content-Length").value(0, "0").toLongLong();
            }
            return m_buffer.size() >= length;
        }, 5000);
        if (!whole)
            return std::nullopt;
        answer.body = m_buffer.left(length);
        m_buffer.remove(0, length);
        return answer;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

QByteArray ntlmMessage(quint32 type)
{
    QByteArray message("NTLMSSP\0", 8);
    QByteArray number(4, '\0');
    qToLittleEndian<quint32>(type, number.data());
    message += number;
    message += QByteArray(52, '\0');
    return "NTLM " + message.toBase64();
}

// The server challenge of an NTLM challenge field ("NTLM <base64>"): bytes 24 to 31 of the message.
QByteArray ntlmServerChallenge(const QByteArray &field)
{
    return QByteArray::fromBase64(field.mid(5)).mid(24, 8);
}

QByteArray digestNonce(const QByteArray &field)
{
    const qsizetype start = field.indexOf("nonce=\"") + 7;
    return field.mid(start, field.indexOf('"', start) - start);
}

} // namespace

// The loopback proxy that asks for credentials: what it asks before any come, that it lets right
// ones through (checked by Qt's own client, which answers every scheme here), and how a proxy that
// asks after every answer asks again.
class TestAuthenticatingProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void asksBeforeCredentials_data()
    {
        QTest::addColumn<PAuthenticatingProxy::Scheme>("scheme");
        QTest::addColumn<QByteArrayList>("schemes"); // offered, in order
        QTest::newRow("Basic") << PAuthenticatingProxy::Scheme::Basic << QByteArrayList{"Basic"};
        QTest::newRow("Digest") << PAuthenticatingProxy::Scheme::Digest << QByteArrayList{"Digest"};
        QTest::newRow("NTLM") << PAuthenticatingProxy::Scheme::Ntlm << QByteArrayList{"NTLM"};
        QTest::newRow("Digest or Basic") << PAuthenticatingProxy::Scheme::DigestOrBasic << QByteArrayList{"Basic", "Digest"};
        QTest::newRow("Negotiate or NTLM") << PAuthenticatingProxy::Scheme::NegotiateOrNtlm
                                           << QByteArrayList{"Negotiate", "NTLM"};
    }

    void asksBeforeCredentials()
    {
        QFETCH(PAuthenticatingProxy::Scheme, scheme);
        QFETCH(QByteArrayList, schemes);
        PAuthenticatingProxy proxy(scheme, "ana", "secret");
        RawClient client(proxy.server().port());
        const std::optional<Answer> answer = client.ask("GET http://parlivo-office.test/x HTTP/1.1");
        QVERIFY(answer);
        QVERIFY2(answer->head.startsWith("HTTP/1.1 407 "), answer->head.constData());
        QByteArrayList offered;
        for (const QByteArray &field : answer->fields("Proxy-Authenticate"))
            offered.append(field.split(' ').first());
        QCOMPARE(offered, schemes);
        QCOMPARE(proxy.passedOn(), 0);
    }

    // Right credentials pass, in the scheme the proxy asks for.
    void passesRightCredentials_data()
    {
        QTest::addColumn<PAuthenticatingProxy::Scheme>("scheme");
        QTest::addColumn<QString>("user");
        QTest::newRow("Basic") << PAuthenticatingProxy::Scheme::Basic << QStringLiteral("ana");
        QTest::newRow("Digest") << PAuthenticatingProxy::Scheme::Digest << QStringLiteral("ana");
        QTest::newRow("NTLM") << PAuthenticatingProxy::Scheme::Ntlm << QStringLiteral("PARLIVO\\ana");
    }

    void passesRightCredentials()
    {
        QFETCH(PAuthenticatingProxy::Scheme, scheme);
        QFETCH(QString, user);
        PAuthenticatingProxy proxy(scheme, user.toUtf8(), "secret");
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.server().port(), user,
                                   QStringLiteral("secret")));
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(QStringLiteral("http://parlivo-office.test/x")))));
        QVERIFY(reply->isFinished() || QSignalSpy(reply.get(), &QNetworkReply::finished).wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("\"via the proxy\""));
        QCOMPARE(proxy.passedOn(), 1);
        QVERIFY(proxy.server().requestCount() >= 2);
        QVERIFY(!proxy.server().requests().first().hasHeader("Proxy-Authorization"));
    }

    // A tunnel that passes gets 403 unless the proxy was told where tunnels go.
    void tunnelWithoutATargetIsRefused()
    {
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Basic, "ana", "secret");
        RawClient client(proxy.server().port());
        const std::optional<Answer> answer =
            client.ask("CONNECT parlivo-office.test:443 HTTP/1.1", "Basic " + QByteArray("ana:secret").toBase64());
        QVERIFY(answer);
        QVERIFY2(answer->head.startsWith("HTTP/1.1 403 "), answer->head.constData());
        QCOMPARE(proxy.passedOn(), 1);
    }

    // Asking after every answer: whatever comes gets 407 again. Digest: a nonce that has just gone
    // stale and a new one; NTLM: a new challenge for each authenticate message; Basic: the same 407.
    void asksAfterEveryAnswer()
    {
        PAuthenticatingProxy digest(PAuthenticatingProxy::Scheme::Digest, "ana", "secret",
                                    PAuthenticatingProxy::Asking::afterEveryAnswer);
        RawClient digestClient(digest.server().port());
        const std::optional<Answer> first = digestClient.ask("GET http://parlivo-office.test/x HTTP/1.1");
        QVERIFY(first);
        QByteArray nonce = digestNonce(first->fields("Proxy-Authenticate").value(0));
        QVERIFY(!first->fields("Proxy-Authenticate").value(0).contains("stale"));
        for (int round = 0; round < 3; ++round) {
            const std::optional<Answer> again = digestClient.ask(
                "GET http://parlivo-office.test/x HTTP/1.1", "Digest username=\"ana\", nonce=\"" + nonce + "\"");
            QVERIFY(again);
            QVERIFY2(again->head.startsWith("HTTP/1.1 407 "), again->head.constData());
            const QByteArray field = again->fields("Proxy-Authenticate").value(0);
            QVERIFY2(field.contains("stale=true"), field.constData());
            QVERIFY2(digestNonce(field) != nonce, field.constData());
            nonce = digestNonce(field);
        }

        PAuthenticatingProxy ntlm(PAuthenticatingProxy::Scheme::Ntlm, "PARLIVO\\ana", "secret",
                                  PAuthenticatingProxy::Asking::afterEveryAnswer);
        RawClient ntlmClient(ntlm.server().port());
        const std::optional<Answer> challenged = ntlmClient.ask("GET http://parlivo-office.test/x HTTP/1.1", ntlmMessage(1));
        QVERIFY(challenged);
        QByteArray serverChallenge = ntlmServerChallenge(challenged->fields("Proxy-Authenticate").value(0));
        QCOMPARE(serverChallenge.size(), 8);
        for (int round = 0; round < 3; ++round) {
            const std::optional<Answer> again = ntlmClient.ask("GET http://parlivo-office.test/x HTTP/1.1", ntlmMessage(3));
            QVERIFY(again);
            QVERIFY2(again->head.startsWith("HTTP/1.1 407 "), again->head.constData());
            const QByteArray next = ntlmServerChallenge(again->fields("Proxy-Authenticate").value(0));
            QCOMPARE(next.size(), 8);
            QVERIFY(next != serverChallenge);
            serverChallenge = next;
        }

        PAuthenticatingProxy basic(PAuthenticatingProxy::Scheme::Basic, "ana", "secret",
                                   PAuthenticatingProxy::Asking::afterEveryAnswer);
        RawClient basicClient(basic.server().port());
        const std::optional<Answer> refused =
            basicClient.ask("GET http://parlivo-office.test/x HTTP/1.1", "Basic " + QByteArray("ana:secret").toBase64());
        QVERIFY(refused);
        QVERIFY2(refused->head.startsWith("HTTP/1.1 407 "), refused->head.constData());

        QCOMPARE(digest.passedOn() + ntlm.passedOn() + basic.passedOn(), 0);
    }

    // Then a redirect: five 407s, then a 307 back to the address asked for (or onward, to that
    // address with a query of its own each time), and again.
    void asksThenRedirects_data()
    {
        QTest::addColumn<int>("asking");
        QTest::addColumn<QByteArrayList>("locations");
        QTest::newRow("back") << int(PAuthenticatingProxy::Asking::thenRedirect)
                              << QByteArrayList{"http://parlivo-office.test/x", "http://parlivo-office.test/x"};
        QTest::newRow("onward") << int(PAuthenticatingProxy::Asking::thenRedirectOnward)
                                << QByteArrayList{"http://parlivo-office.test/x?round=1", "http://parlivo-office.test/x?round=2"};
    }

    void asksThenRedirects()
    {
        QFETCH(int, asking);
        QFETCH(QByteArrayList, locations);
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Digest, "ana", "secret",
                                   PAuthenticatingProxy::Asking(asking));
        RawClient client(proxy.server().port());
        for (int request = 1; request <= 12; ++request) {
            const std::optional<Answer> answer = client.ask("GET http://parlivo-office.test/x HTTP/1.1");
            QVERIFY(answer);
            if (request % 6 == 0) {
                QVERIFY2(answer->head.startsWith("HTTP/1.1 307 "), answer->head.constData());
                QCOMPARE(answer->fields("Location").value(0), locations.at(request / 6 - 1));
            } else {
                QVERIFY2(answer->head.startsWith("HTTP/1.1 407 "), answer->head.constData());
            }
        }
        QCOMPARE(proxy.passedOn(), 0);
    }

    // An accepting proxy that redirects the first requests it lets through, as an origin would.
    void redirectsTheFirstItLetsThrough()
    {
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Basic, "ana", "secret");
        proxy.redirectFirst(2);
        RawClient client(proxy.server().port());
        const QByteArray credentials = "Basic " + QByteArray("ana:secret").toBase64();
        const QByteArrayList expected{"http://parlivo-office.test/x?hop=1", "http://parlivo-office.test/x?a=1&hop=2"};
        const QByteArrayList targets{"GET http://parlivo-office.test/x HTTP/1.1", "GET http://parlivo-office.test/x?a=1 HTTP/1.1"};
        for (int hop = 0; hop < 2; ++hop) {
            const std::optional<Answer> answer = client.ask(targets.at(hop), credentials);
            QVERIFY(answer);
            QVERIFY2(answer->head.startsWith("HTTP/1.1 307 "), answer->head.constData());
            QCOMPARE(answer->fields("Location").value(0), expected.at(hop));
        }
        const std::optional<Answer> last = client.ask("GET http://parlivo-office.test/x?hop=2 HTTP/1.1", credentials);
        QVERIFY(last);
        QVERIFY2(last->head.startsWith("HTTP/1.1 200 "), last->head.constData());
        QCOMPARE(proxy.passedOn(), 3);
    }

    // Behind the proxy, an origin of the test's: what passes gets its answer, with the request as the
    // proxy took it (in absolute form: its path and query recorded as such). A proxy told to ask
    // after every answer refuses the same credentials from then on, and takes them again when told.
    void passesToTheOriginAndTurnsToRefusingAndBack()
    {
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Basic, "ana", "secret");
        QList<PRecordedRequest> reached;
        proxy.passTo([&reached](const PRecordedRequest &request) {
            reached.append(request);
            return PScriptedReply::json(201, "{\"from\":\"origin\"}");
        });
        const QByteArray credentials = "Basic " + QByteArray("ana:secret").toBase64();
        RawClient client(proxy.server().port());
        const auto ask = [&client, &credentials] {
            return client.ask("POST http://parlivo-office.test/rest/v1/tables?select=id HTTP/1.1", credentials);
        };

        std::optional<Answer> answer = ask();
        QVERIFY(answer);
        QVERIFY2(answer->head.startsWith("HTTP/1.1 201 "), answer->head.constData());
        QCOMPARE(answer->body, QByteArray("{\"from\":\"origin\"}"));
        QCOMPARE(reached.size(), 1);
        QCOMPARE(reached.first().method, QByteArray("POST"));
        QCOMPARE(reached.first().path, QStringLiteral("/rest/v1/tables"));
        QCOMPARE(reached.first().query.queryItemValue(QStringLiteral("select")), QStringLiteral("id"));

        proxy.setAsking(PAuthenticatingProxy::Asking::afterEveryAnswer);
        answer = ask();
        QVERIFY(answer);
        QVERIFY2(answer->head.startsWith("HTTP/1.1 407 "), answer->head.constData());
        QCOMPARE(reached.size(), 1);

        proxy.setAsking(PAuthenticatingProxy::Asking::untilRight);
        answer = ask();
        QVERIFY(answer);
        QVERIFY2(answer->head.startsWith("HTTP/1.1 201 "), answer->head.constData());
        QCOMPARE(reached.size(), 2);
        QCOMPARE(proxy.passedOn(), 2);
    }

    // NTLM authenticates a connection: two connections challenged in turn each pass with the answer
    // to their own challenge (Qt's own client on one, libcurl's handshakes side by side in the tests).
    void ntlmChallengesEachConnection()
    {
        PAuthenticatingProxy proxy(PAuthenticatingProxy::Scheme::Ntlm, "PARLIVO\\ana", "secret");
        QNetworkAccessManager first;
        QNetworkAccessManager second;
        for (QNetworkAccessManager *nam : {&first, &second}) {
            nam->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.server().port(),
                                        QStringLiteral("PARLIVO\\ana"), QStringLiteral("secret")));
        }
        // Both negotiate before either answers: the second challenge must not undo the first.
        std::unique_ptr<QNetworkReply> a(first.get(QNetworkRequest(QUrl(QStringLiteral("http://parlivo-office.test/a")))));
        std::unique_ptr<QNetworkReply> b(second.get(QNetworkRequest(QUrl(QStringLiteral("http://parlivo-office.test/b")))));
        QTRY_VERIFY(a->isFinished() && b->isFinished());
        QCOMPARE(a->error(), QNetworkReply::NoError);
        QCOMPARE(b->error(), QNetworkReply::NoError);
        QCOMPARE(proxy.passedOn(), 2);
    }
};

P_TEST_GUILESS_MAIN(TestAuthenticatingProxy)
#include "test_authenticating_proxy.moc"
