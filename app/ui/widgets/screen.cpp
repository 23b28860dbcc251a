/*
 * Holds the out-of-line parts of the screen helpers: the look key a screen compares to notice a
 * language or theme change, three ways to turn an action's failure into user text, and settle(),
 * where every run of an action ends.
 */
#include "app/ui/widgets/screen.h"

#include "app/providers/core_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/locale/localization.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/app_error.h"

QString PScreenLook::key(const QWidget *context)
{
    // QString::number of the isDark bool gives "0" or "1", so one locale in light and then dark
    // theme gives two keys that differ only in the last character.
    return PLocalization::localeTag(PLocalization::of(context).locale()) + u'/' + QString::number(PColors::isDark(context));
}

PScreenAction::FailureText PScreenAction::writeMessageOr(QString fallback)
{
    return [fallback](const std::exception_ptr &error) { return PAppError::writeMessage(error, fallback); };
}

PScreenAction::FailureText PScreenAction::readMessageOr(QString fallback)
{
    return [fallback](const std::exception_ptr &error) { return PAppError::readMessage(error, fallback); };
}

PScreenAction::FailureText PScreenAction::fixed(QString text)
{
    return [text](const std::exception_ptr &) { return text; };
}

QCoro::Task<PScreenActionResult> PScreenAction::settle(QPointer<QWidget> screen, Presence presence,
                                                       ProviderContainer &container, std::exception_ptr failure,
                                                       FailureText failureText, QString reportContext)
{
    // The report is awaited before any toast; an empty context skips it, leaving reporting to code
    // that already did it.
    if (failure && !reportContext.isEmpty())
        co_await PAppError::report(container, failure, QString(), reportContext);
    // A destroyed screen is always gone; with Presence::shown a hidden one counts as gone too, so
    // no toast lands on a page being left.
    const bool gone = !screen || (presence == Presence::shown && !screen->isVisible());
    if (failure && !gone && failureText)
        container.read(messageToastProvider)->showError(screen.data(), failureText(failure));
    co_return PScreenActionResult(failure, gone);
}
