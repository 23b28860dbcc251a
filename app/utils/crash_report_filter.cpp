/*
 * Decides which crash events and failures reach the crash-report service by matching lower-cased
 * text against fixed phrase lists. filterParlivoSentryEvent drops every event when PTestLab
 * answers true. It then drops events that match a fixed native-abort device profile, and any event
 * whose eventText contains an event noise phrase. shouldReportErrorToSentry rejects authentication
 * and proxy-refusal exceptions by type, and the rest by the narrower report phrase list.
 */
#include "app/utils/crash_report_filter.h"

#include "app/utils/test_lab.h"
#include "platform/errors/exceptions.h"

#include <QStringList>

namespace {

// Failures that are expected noise: authentication and network trouble.
const QStringList &reportNoisePhrases()
{
    // Every phrase must be lower-case: the searched text is lower-cased and contains() compares
    // case-sensitively, so an upper-case letter here would never match.
    static const QStringList phrases{
        QStringLiteral("authsessionmissingexception"),
        QStringLiteral("invalid or expired token"),
        QStringLiteral("not authenticated"),
        QStringLiteral("invalid login credentials"),
        QStringLiteral("invalid_credentials"),
        QStringLiteral("email not confirmed"),
        QStringLiteral("user already registered"),
        QStringLiteral("refresh_token_not_found"),
        QStringLiteral("invalid refresh token"),
        QStringLiteral("email link is invalid or has expired"),
        QStringLiteral("otp_expired"),
        QStringLiteral("access_denied"),
        QStringLiteral("code verifier could not be found"),
        QStringLiteral("failed host lookup"),
        QStringLiteral("host lookup"),
        QStringLiteral("socketexception"),
        QStringLiteral("timeoutexception"),
        QStringLiteral("gateway timeout"),
        QStringLiteral("code: 504"),
        QStringLiteral("networkerror when attempting to fetch"),
        QStringLiteral("network is unreachable"),
        QStringLiteral("connection refused"),
        QStringLiteral("connection reset by peer"),
        QStringLiteral("clientexception with socketexception"),
        QStringLiteral("connection timed out"),
        QStringLiteral("timed out"),
    };
    return phrases;
}

const QStringList &eventNoisePhrases()
{
    // Extends the report phrases with authentication-error phrases; the extended list is matched
    // only against crash events, not by shouldReportErrorToSentry.
    static const QStringList phrases = [] {
        QStringList all = reportNoisePhrases();
        all << QStringLiteral("authapiexception") << QStringLiteral("authexception")
            << QStringLiteral("reset link expired") << QStringLiteral("reset link is invalid, expired");
        return all;
    }();
    return phrases;
}

QString normalize(const QString &text)
{
    return text.toLower();
}

bool equalsNormalized(const QString &value, const QString &expected)
{
    // Lower-cases both sides, so mixed-case expected values compare case-insensitively.
    return normalize(value) == expected.toLower();
}

bool containsAny(const QString &text, const QStringList &phrases)
{
    for (const QString &phrase : phrases) {
        // This is a plain substring match, so a phrase like "timed out" hits any text that merely
        // contains it.
        if (text.contains(phrase))
            return true;
    }
    return false;
}

bool isGoogleAutomatedNativeNoise(const PCrashEvent &event, const QString &eventText)
{
    const bool nativeOrigin = equalsNormalized(event.platform, QStringLiteral("native"))
        || equalsNormalized(event.tag(QStringLiteral("event.environment")), QStringLiteral("native"))
        || equalsNormalized(event.tag(QStringLiteral("event.origin")), QStringLiteral("android"));
    const bool fatalNativeAbort =
        (equalsNormalized(event.level, QStringLiteral("fatal"))
         || equalsNormalized(event.tag(QStringLiteral("level")), QStringLiteral("fatal")))
        && equalsNormalized(event.tag(QStringLiteral("mechanism")), QStringLiteral("signalhandler"))
        && equalsNormalized(event.tag(QStringLiteral("handled")), QStringLiteral("no"))
        && containsAny(eventText, {QStringLiteral("syscall"), QStringLiteral("sigabrt"), QStringLiteral("abort")});
    const bool automatedTestDevice =
        equalsNormalized(event.tag(QStringLiteral("installerStore")), QStringLiteral("com.android.vending"))
        && equalsNormalized(event.tag(QStringLiteral("device")), QStringLiteral("OnePlus8Pro"))
        && equalsNormalized(event.tag(QStringLiteral("device.class")), QStringLiteral("low"))
        && equalsNormalized(event.tag(QStringLiteral("os")), QStringLiteral("Android 11"));
    // All three groups must hold. The event comes from a native origin, it is a fatal unhandled
    // signal-handler abort, and its tags match one fixed installer, device, device class and OS.
    return nativeOrigin && fatalNativeAbort && automatedTestDevice;
}

} // namespace

namespace PCrashReportFilter {
QString eventText(const PCrashEvent &event)
{
    QStringList entries;
    for (const auto &entry : event.exceptions)
        entries << entry.type + QLatin1Char(' ') + entry.value + QLatin1Char(' ') + entry.thrownText;
    QStringList tags;
    for (const auto &[key, value] : event.tags)
        tags << key + QLatin1Char(' ') + value;
    // For thrownText "Boom", no exceptions, platform "native", level "fatal" and the single tag
    // os="Android 11", the result is " boom  native fatal os android 11"; the empty entries part
    // leaves a double space.
    const QStringList parts{event.thrownText, entries.join(QLatin1Char(' ')), event.platform, event.level,
                            tags.join(QLatin1Char(' '))};
    return normalize(QLatin1Char(' ') + parts.join(QLatin1Char(' ')));
}
} // namespace PCrashReportFilter

std::optional<PCrashEvent> filterParlivoSentryEvent(PCrashEvent event)
{
    // A missing answer counts as false, so events are dropped here only when the answer is known
    // to be true.
    if (PTestLab::answer().value_or(false))
        return std::nullopt;
    const QString text = PCrashReportFilter::eventText(event);
    if (isGoogleAutomatedNativeNoise(event, text))
        return std::nullopt;
    if (containsAny(text, eventNoisePhrases()))
        return std::nullopt;
    return event;
}

bool shouldReportErrorToSentry(const std::exception_ptr &error)
{
    if (PErrors::as<PAuthException>(error))
        return false;
    // A proxy that wants other credentials is the owner's network, like a refused connection.
    if (PErrors::as<PHttpProxyRefusedException>(error))
        return false;
    // Reached only for errors of other types; the message text is lower-cased so it can meet the
    // lower-case phrases.
    return !containsAny(normalize(PErrors::text(error)), reportNoisePhrases());
}
