#pragma once

#include "tests/support/scripted_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>

#include <optional>

// A forward proxy on loopback (a PScriptedHttpServer) that asks for credentials with 407 in one
// scheme, or several, and checks what comes: Basic, Digest (MD5, qop "auth", RFC 7616) and NTLM
// (NTLMv2, as MS-NLMP has it; the user as "DOMAIN\user"). Once they are right it passes the request
// on: a proxied request is answered "via the proxy" (200, JSON) or by the origin given to passTo(), a
// tunnel (CONNECT) with 403, or it opens the tunnel to the port given to tunnelTo().
//
// Asking::afterEveryAnswer: a proxy that asks again after every answer and lets nothing through. Digest
// answers each Digest attempt with a new nonce and stale=true, NTLM each authenticate message with
// a new challenge, Basic every request with 407. Asking::thenRedirect: the same for five requests,
// then a 307 back to the address asked for, and so on (a proxied request only);
// Asking::thenRedirectOnward: the same, each 307 to that address with a query of its own ("?round=N"),
// so that no address comes twice.
class PAuthenticatingProxy
{
public:
    enum class Scheme { Basic, Digest, Ntlm, DigestOrBasic, NegotiateOrNtlm };
    enum class Asking { untilRight, afterEveryAnswer, thenRedirect, thenRedirectOnward };

    static constexpr const char *kRealm = "parlivo-office";
    // The NTLM domain the proxy names in its challenge.
    static constexpr const char *kNtlmDomain = "PARLIVO";

    PAuthenticatingProxy(Scheme scheme, QByteArray user, QByteArray password, Asking asking = Asking::untilRight);

    PScriptedHttpServer &server() { return m_server; }
    // Requests (and tunnels) the proxy let through.
    int passedOn() const { return m_passedOn; }
    // Whether the client ever sent its password in the clear (Basic) when Basic was not the only scheme.
    bool sawBasicWhenOfferedMore() const { return m_sawBasicWhenOfferedMore; }
    // A tunnel that passes goes to 127.0.0.1:port (instead of the 403).
    void tunnelTo(quint16 port) { m_tunnelPort = port; }
    // The first `count` proxied requests it lets through are answered with a 307 to the address
    // asked for with "hop=N" added to its query (as an origin that redirects would), the next as ever.
    void redirectFirst(int count) { m_redirectsLeft = count; }
    // A proxied request that passes gets the answer of `origin` (the server behind the proxy, say a
    // PFakeBackend's answer()) instead of "via the proxy".
    void passTo(PScriptedHttpServer::Handler origin) { m_origin = std::move(origin); }
    // How it asks from now on: a proxy that refuses for a while and then takes the credentials again.
    void setAsking(Asking asking) { m_asking = asking; }

private:
    PScriptedReply answer(const PRecordedRequest &request);
    PScriptedReply digest(const PRecordedRequest &request, const QByteArray &credentials, bool offerBasic);
    PScriptedReply ntlm(const PRecordedRequest &request, const QByteArray &credentials);
    PScriptedReply passOn(const PRecordedRequest &request);

    PScriptedHttpServer m_server;
    Scheme m_scheme;
    QByteArray m_user;
    QByteArray m_password;
    Asking m_asking;
    int m_passedOn = 0;
    int m_answered = 0;
    int m_nonces = 0;           // Digest: nonces issued
    int m_challenges = 0;       // NTLM: challenges issued
    QHash<int, int> m_challengeOf; // NTLM: the challenge each connection was sent last
    bool m_sawBasicWhenOfferedMore = false;
    std::optional<quint16> m_tunnelPort;
    int m_redirectsLeft = 0;
    int m_hops = 0;
    PScriptedHttpServer::Handler m_origin;
};
Q_DECLARE_METATYPE(PAuthenticatingProxy::Scheme)
