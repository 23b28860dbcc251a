/*
 * Maps a thrown failure to one fixed user text. The failure's type is tested first, in a fixed
 * order where the first match wins, then substrings of its lowercased text; the caller's fallback
 * is used when nothing matches. readMessage and writeMessage differ only in the text given for a
 * query the backend refused. reportWith always logs, and sends a tagged crash event only when
 * crash reporting is on and shouldReportErrorToSentry allows it. capture sends an untagged event
 * without that filter.
 */
#include "app/utils/app_error.h"

#include "app/utils/crash_report_filter.h"
#include "app/utils/test_lab.h"
#include "platform/crash/crash_reporter.h"
#include "platform/errors/exceptions.h"

namespace {

const QString timeoutText = QStringLiteral("The request took too long. Please try again.");
const QString offlineText = QStringLiteral("No internet connection. Please check your connection and try again.");
const QString authFailedText = QStringLiteral("Authentication failed. Please try again.");

// The switch is read again on every report or capture.
bool isSentryEnabled()
{
    return PTestLab::isCrashReportingEnabled();
}

} // namespace

QString PAppError::message(const std::exception_ptr &error, const QString &fallback, const QString &refusedQueryText)
{
    // Null when the thrown object is no PException. Every dynamic_cast below then yields null, and
    // only the text rules apply.
    const PException *failure = PErrors::asPException(error);

    if (auto *retryable = dynamic_cast<const PAuthRetryableFetchException *>(failure)) {
        const QString text = retryable->message().toLower();
        // Example: a message with "TimeoutException" in any case, or "timed out", gives the
        // time-out text.
        if (text.contains(QLatin1String("timeoutexception")) || text.contains(QLatin1String("timed out")))
            return timeoutText;
        // No answer at all is the connection; a server failure's text is a gateway's page, not
        // the auth service's word on what the user typed.
        if (retryable->statusCode() == 0)
            return offlineText;
        return authFailedText;
    }
    if (dynamic_cast<const PAuthUnknownException *>(failure))
        return authFailedText; // not the service's own message
    if (auto *auth = dynamic_cast<const PAuthException *>(failure)) {
        const QString text = auth->message().toLower();
        // The specific phrases come before the bare "password" and "email" checks. So "email not
        // confirmed" gets its own text and not the generic email one, while "password should be at
        // least 6 characters" gets the password text.
        if (text.contains(QLatin1String("invalid login credentials")))
            return QStringLiteral("Your email or password is incorrect.");
        if (text.contains(QLatin1String("email not confirmed")))
            return QStringLiteral("Please verify your email address before signing in.");
        if (text.contains(QLatin1String("user already registered")))
            return QStringLiteral("An account with this email already exists.");
        if (text.contains(QLatin1String("password")))
            return QStringLiteral("Your password could not be accepted. Please review it and try again.");
        if (text.contains(QLatin1String("email")))
            return QStringLiteral("Please check your email address and try again.");
        return authFailedText;
    }
    // The caller's choice of text, so the same refusal reads differently after a read and after a
    // write.
    if (dynamic_cast<const PPostgrestException *>(failure))
        return refusedQueryText;
    // The proxy took none of the credentials it asked for: the connection works, the sign-in to
    // the proxy failed.
    if (dynamic_cast<const PHttpProxyRefusedException *>(failure))
        return authFailedText;
    // The socket and time-out flags are tested only after every specific type above has been ruled
    // out.
    if (failure && failure->isSocketException())
        return offlineText;
    if (failure && failure->isTimeoutException())
        return timeoutText;

    // The text form of any thrown object, PException or not. Example: "Failed host lookup" or
    // "Network is unreachable" gives the offline text.
    const QString text = PErrors::text(error).toLower();
    if (text.contains(QLatin1String("failed host lookup")) || text.contains(QLatin1String("socketexception"))
        || text.contains(QLatin1String("network")))
        return offlineText;
    if (text.contains(QLatin1String("not authenticated")))
        return QStringLiteral("Please sign in again and retry.");
    if (text.contains(QLatin1String("could not launch")))
        return QStringLiteral("We could not open the next step on this device.");
    return fallback;
}

QString PAppError::readMessage(const std::exception_ptr &error, const QString &fallback)
{
    // A refused query gives the screen's own fallback, so a failed read never speaks of unsaved
    // changes.
    return message(error, fallback, fallback);
}

QString PAppError::writeMessage(const std::exception_ptr &error, const QString &fallback)
{
    return message(error, fallback, QStringLiteral("We could not save your changes right now. Please try again."));
}

QCoro::Task<void> PAppError::reportWith(const ParlivoLogger &logger, std::exception_ptr error, QString stackTrace,
                                        QString context)
{
    // The log entry is written in every case, before deciding whether to report.
    logger.e(context, error, stackTrace);
    if (isSentryEnabled() && shouldReportErrorToSentry(error)) {
        // Without a current reporter nothing is sent; the log entry still stands.
        if (PCrashReporter *reporter = PCrashReporter::current()) {
            PCrashEvent event = crashEventFor(error, stackTrace);
            event.setTag(QStringLiteral("app_error_context"), context);
            reporter->capture(std::move(event));
        }
    }
    co_return;
}

PCrashEvent PAppError::crashEventFor(const std::exception_ptr &error, const QString &stackTrace)
{
    PCrashEvent event;
    const QString thrownText = PErrors::text(error);
    const PException *failure = PErrors::asPException(error);
    event.thrownText = thrownText;
    // One exception entry: the type name, the PException's own message (or the thrown text when
    // there is none), and the thrown text.
    event.exceptions.append({PErrors::typeName(error), failure ? failure->message() : thrownText, thrownText});
    event.stackTrace = stackTrace;
    return event;
}

void PAppError::capture(const std::exception_ptr &error, const QString &stackTrace)
{
    if (!isSentryEnabled())
        return;
    if (PCrashReporter *reporter = PCrashReporter::current())
        reporter->capture(crashEventFor(error, stackTrace));
}
