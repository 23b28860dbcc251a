/*
 * Acts as a forward proxy that demands credentials before letting requests through. Every request
 * the scripted server hands over goes to answer(). In the redirect modes, every sixth request gets
 * a 307. Otherwise answer() dispatches by scheme: it checks Basic inline, and hands Digest to
 * digest() and NTLM to ntlm(). Each of these either refuses with a 407 built by challenge() or
 * calls passOn(), which applies pending redirects and then the origin, the tunnel or a canned
 * reply. The member counters m_answered, m_nonces and m_challenges, and the per-connection
 * m_challengeOf map, carry state from one request to the next.
 */
#include "authenticating_proxy.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QtEndian>

#include <utility>

namespace {

// The nonce offered while m_nonces is 0; later nonces are derived from the count in digest().
constexpr const char *kFirstNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of a "Digest k=v, k="v"" credentials field.
QHash<QByteArray, QByteArray> digestParameters(const QByteArray &field)
{
    QHash<QByteArray, QByteArray> parameters;
    // A name, then either a quoted value (capture 2, possibly empty) or a bare one running up to
    // whitespace or a comma (capture 3); for example `username="ann", nc=00000001` yields
    // username→ann and nc→00000001.
    static const QRegularExpression pair(QStringLiteral(R"re(([A-Za-z0-9_-]+)\s*=\s*(?:"([^"]*)"|([^\s,]+)))re"));
    // Skips the scheme word by its length; the caller has already checked the prefix.
    auto matches = pair.globalMatch(QString::fromLatin1(field.mid(int(qstrlen("Digest ")))));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // An unmatched capture is null rather than empty, so a quoted empty value "" stays empty
        // instead of falling through to capture 3.
        const QString value = match.captured(2).isNull() ? match.captured(3) : match.captured(2);
        // Names are lowercased; when a name comes twice, the later value replaces the earlier one.
        parameters.insert(match.captured(1).toLatin1().toLower(), value.toLatin1());
    }
    return parameters;
}

// Whether the field answers the Digest challenge (RFC 7616, MD5, qop "auth") with this nonce for
// this request.
bool isDigestAnswer(const QByteArray &field, const QByteArray &nonce, const QByteArray &method, const QByteArray &user,
                    const QByteArray &password)
{
    if (!field.startsWith("Digest "))
        return false;
    const auto parameters = digestParameters(field);
    const QByteArray realm = PAuthenticatingProxy::kRealm;
    // A missing parameter reads as an empty value and so fails these exact comparisons.
    if (parameters.value("username") != user || parameters.value("realm") != realm || parameters.value("nonce") != nonce
        || parameters.value("qop") != "auth")
        return false;
    // response = MD5(HA1:nonce:nc:cnonce:auth:HA2), where HA1 = MD5(user:realm:password) and HA2 =
    // MD5(method:uri); the uri is the one the client put in its own field.
    const QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
    const QByteArray ha2 = md5Hex(method + ':' + parameters.value("uri"));
    const QByteArray expected = md5Hex(ha1 + ':' + nonce + ':' + parameters.value("nc") + ':' + parameters.value("cnonce")
                                       + ":auth:" + ha2);
    return parameters.value("response") == expected;
}

// NTLM, as far as a proxy needs it to check a client's answer (MS-NLMP): the challenge it sends
// (with target information, so the client answers with NTLMv2) and the check of that answer.
namespace Ntlm {

constexpr quint32 kFlags = 0x00000001     // Unicode
                           | 0x00000004   // request target
                           | 0x00000200   // NTLM
                           | 0x00008000   // always sign
                           | 0x00010000   // target type domain
                           | 0x00080000   // extended session security
                           | 0x00800000;  // target information
const QByteArray kSignature("NTLMSSP\0", 8);

// Each UTF-16 code unit becomes two bytes, low byte first; a surrogate pair becomes two such
// units.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

void appendLe16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xff));
}

quint16 le16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The message type (1 negotiate, 2 challenge, 3 authenticate); 0 when it is no NTLM message.
quint32 messageType(const QByteArray &message)
{
    // Bytes 8 to 11 hold the type; a wrong signature or a message under 12 bytes gives 0, which
    // ntlm() treats as no message at all.
    return message.startsWith(kSignature) && message.size() >= 12 ? le32(message, 8) : 0;
}

// The security buffer at `at`: its bytes, or none when it points outside the message.
std::optional<QByteArray> field(const QByteArray &message, int at)
{
    // A security buffer is 8 bytes: a 16-bit length, a 16-bit allocated length (ignored here) and
    // a 32-bit offset. The end is summed in 64 bits, so a huge offset cannot wrap past the size
    // check.
    if (message.size() < at + 8)
        return std::nullopt;
    const quint16 length = le16(message, at);
    const quint32 offset = le32(message, at + 4);
    if (qint64(offset) + length > message.size())
        return std::nullopt;
    return message.mid(int(offset), length);
}

// The n-th server challenge: eight bytes, different for each n.
QByteArray serverChallenge(int n)
{
    // Only the last byte varies, with n's low 8 bits XORed in, so challenge n and n+256 are equal.
    QByteArray challenge = QByteArray::fromHex("0123456789abcdef");
    challenge[7] = char(quint8(challenge[7]) ^ quint8(n));
    return challenge;
}

// Layout: the signature, type 2, the target name buffer (length, allocated, offset 48), the flags,
// the 8-byte challenge, 8 zero bytes, and the target info buffer pointing just past the name. The
// header adds up to 8+4+8+4+8+8+8 = 48 bytes.
QByteArray challenge(const QString &domain, const QByteArray &serverChallenge)
{
    const QByteArray target = utf16le(domain);
    QByteArray info;
    // One attribute-value pair (id, byte length, UTF-16LE value); the 4 zero bytes below are the
    // id-0, length-0 pair that ends the list.
    appendLe16(info, 2); // the NetBIOS domain name
    appendLe16(info, quint16(target.size()));
    info.append(target);
    appendLe32(info, 0); // the end of the list
    constexpr int payload = 48;
    QByteArray message = kSignature;
    appendLe32(message, 2);
    appendLe16(message, quint16(target.size()));
    appendLe16(message, quint16(target.size()));
    appendLe32(message, payload);
    appendLe32(message, kFlags);
    message.append(serverChallenge);
    message.append(8, '\0');
    appendLe16(message, quint16(info.size()));
    appendLe16(message, quint16(info.size()));
    appendLe32(message, quint32(payload + target.size()));
    message.append(target);
    message.append(info);
    return message;
}

// Whether the client's authenticate message proves that it knows the password of domain\user.
bool isAnswer(const QByteArray &message, const QByteArray &serverChallenge, const QString &domain, const QString &user,
              const QString &password)
{
    // The fixed header of an authenticate message runs through the flags at offset 60, so it is 64
    // bytes.
    if (messageType(message) != 3 || message.size() < 64)
        return false;
    const auto ntResponse = field(message, 20);
    const auto domainName = field(message, 28);
    const auto userName = field(message, 36);
    // An NTLMv2 NT response is a 16-byte proof followed by the client's blob, so 16 bytes or fewer
    // cannot hold one.
    if (!ntResponse || !domainName || !userName || ntResponse->size() <= 16)
        return false;
    // The names are compared byte for byte, so case matters here, although the hash below
    // uppercases the user.
    if (*domainName != utf16le(domain) || *userName != utf16le(user))
        return false;
    // The NT hash is MD4 of the UTF-16LE password. The v2 hash is HMAC-MD5 under that key of the
    // uppercased user plus the domain as given. The proof is HMAC-MD5 under the v2 hash of the
    // server challenge plus the blob, and it must equal the response's first 16 bytes.
    const QByteArray ntHash = QCryptographicHash::hash(utf16le(password), QCryptographicHash::Md4);
    const QByteArray v2Hash = QMessageAuthenticationCode::hash(utf16le(user.toUpper() + domain), ntHash,
                                                              QCryptographicHash::Md5);
    const QByteArray blob = ntResponse->mid(16);
    return QMessageAuthenticationCode::hash(serverChallenge + blob, v2Hash, QCryptographicHash::Md5)
           == ntResponse->left(16);
}

} // namespace Ntlm

// Every refusal is a 407 carrying these Proxy-Authenticate fields; an empty list sends no scheme
// at all.
PScriptedReply challenge(const PHeaderList &fields)
{
    return PScriptedReply::content(407, "text/html", "<html>Proxy authentication required</html>", fields);
}

} // namespace

PAuthenticatingProxy::PAuthenticatingProxy(Scheme scheme, QByteArray user, QByteArray password, Asking asking)
    : m_scheme(scheme)
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_asking(asking)
{
    // The lambda captures this, so answer() runs with this proxy's state.
    m_server.setFallback([this](const PRecordedRequest &request) { return answer(request); });
}

PScriptedReply PAuthenticatingProxy::answer(const PRecordedRequest &request)
{
    const QByteArray credentials = request.header("Proxy-Authorization");
    // m_answered counts only in the redirect modes, and the method is not checked: requests 6, 12,
    // … get a 307 without any look at their credentials.
    if ((m_asking == Asking::thenRedirect || m_asking == Asking::thenRedirectOnward) && ++m_answered % 6 == 0) {
        // The sixth request: sent round to where it was (or a step further), as if let through.
        QByteArray location = request.target;
        if (m_asking == Asking::thenRedirectOnward)
            location += (location.contains('?') ? "&round=" : "?round=") + QByteArray::number(m_answered / 6);
        return PScriptedReply::content(307, "text/plain", "again", {{"Location", location}});
    }
    switch (m_scheme) {
    case Scheme::Basic: {
        // An exact byte comparison, so a lowercase "basic" fails. In every mode but untilRight,
        // even the right credentials are answered with 407.
        const bool right = credentials == "Basic " + (m_user + ':' + m_password).toBase64();
        if (!right || m_asking != Asking::untilRight)
            return challenge({{"Proxy-Authenticate", QByteArray("Basic realm=\"") + kRealm + '"'}});
        return passOn(request);
    }
    case Scheme::Digest:
        return digest(request, credentials, false);
    case Scheme::DigestOrBasic:
        // Once set, it stays true for the rest of the proxy's life.
        m_sawBasicWhenOfferedMore = m_sawBasicWhenOfferedMore || credentials.startsWith("Basic");
        return digest(request, credentials, true);
    case Scheme::Ntlm:
    case Scheme::NegotiateOrNtlm:
        return ntlm(request, credentials);
    }
    // Reached only when m_scheme holds a value outside the enum.
    return challenge({});
}

PScriptedReply PAuthenticatingProxy::digest(const PRecordedRequest &request, const QByteArray &credentials, bool offerBasic)
{
    // The current nonce depends only on m_nonces and is shared by all connections. In untilRight
    // it never advances, so a wrong answer is met with the same nonce again, without stale.
    const QByteArray nonce = m_nonces == 0 ? QByteArray(kFirstNonce) : md5Hex("nonce " + QByteArray::number(m_nonces));
    const bool attempt = credentials.startsWith("Digest ");
    if (attempt && m_asking == Asking::untilRight && isDigestAnswer(credentials, nonce, request.method, m_user, m_password))
        return passOn(request);
    QByteArray field = QByteArray("Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"";
    // stale=true tells the client to answer again with the new nonce rather than ask its user.
    if (attempt && m_asking != Asking::untilRight) {
        // Whatever came, the nonce it answered has just gone stale: here is the next one.
        ++m_nonces;
        field += md5Hex("nonce " + QByteArray::number(m_nonces)) + "\", algorithm=MD5, stale=true";
    } else {
        field += nonce + "\", algorithm=MD5";
    }
    PHeaderList fields;
    // Basic is listed first, ahead of Digest; answer() records a client that picks it anyway.
    if (offerBasic)
        fields.append({"Proxy-Authenticate", QByteArray("Basic realm=\"") + kRealm + '"'});
    fields.append({"Proxy-Authenticate", field});
    return challenge(fields);
}

PScriptedReply PAuthenticatingProxy::ntlm(const PRecordedRequest &request, const QByteArray &credentials)
{
    // Anything other than "NTLM " plus base64 of an NTLMSSP message gives type 0 and ends in the
    // refusal below.
    const QByteArray message = credentials.startsWith("NTLM ") ? QByteArray::fromBase64(credentials.mid(5)) : QByteArray();
    const quint32 type = Ntlm::messageType(message);
    // The new challenge number replaces any earlier one recorded for this connection.
    if (type == 1 || (type == 3 && m_asking != Asking::untilRight)) {
        // A negotiate message, or (asking after every answer) any authenticate message: a new challenge.
        ++m_challenges;
        m_challengeOf.insert(request.connectionId, m_challenges);
        const QByteArray next = Ntlm::challenge(QString::fromLatin1(kNtlmDomain), Ntlm::serverChallenge(m_challenges));
        return challenge({{"Proxy-Authenticate", "NTLM " + next.toBase64()}});
    }
    const qsizetype slash = m_user.indexOf('\\');
    // NTLM authenticates a connection: the answer must come on the connection its challenge went to.
    const bool right = type == 3 && m_challengeOf.contains(request.connectionId)
                       && Ntlm::isAnswer(message, Ntlm::serverChallenge(m_challengeOf.value(request.connectionId)),
                                         QString::fromUtf8(m_user.left(slash)),
                                         QString::fromUtf8(m_user.mid(slash + 1)), QString::fromUtf8(m_password));
    if (right)
        return passOn(request);
    // Bare scheme names with no token, inviting the client to start over with a negotiate message.
    if (m_scheme == Scheme::NegotiateOrNtlm)
        return challenge({{"Proxy-Authenticate", "Negotiate"}, {"Proxy-Authenticate", "NTLM"}});
    return challenge({{"Proxy-Authenticate", "NTLM"}});
}

PScriptedReply PAuthenticatingProxy::passOn(const PRecordedRequest &request)
{
    // Counted even when the pass is answered with a redirect or a 403.
    ++m_passedOn;
    // CONNECT is never redirected; each redirect takes the next hop number, so the first pass of
    // "/p" becomes "/p?hop=1".
    if (request.method != "CONNECT" && m_redirectsLeft > 0) {
        --m_redirectsLeft;
        const QByteArray location = request.target + (request.target.contains('?') ? "&hop=" : "?hop=") + QByteArray::number(++m_hops);
        return PScriptedReply::content(307, "text/plain", "onward", {{"Location", location}});
    }
    if (request.method != "CONNECT")
        return m_origin ? m_origin(request) : PScriptedReply::json(200, "\"via the proxy\"");
    // CONNECT opens a tunnel only after tunnelTo(); otherwise it gets a 403.
    if (m_tunnelPort)
        return PScriptedReply::tunnel(*m_tunnelPort);
    return PScriptedReply::content(403, "text/plain", "no tunnels here");
}
