#include "app/ui/widgets/screen.h"

#include "app/providers/core_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/locale/localization.h"
#include "app/ui/widgets/message_toast.h"
#include "app/utils/app_error.h"

QString PScreenLook::key(const QWidget *context)
{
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

QCoro::Task<PScreenActionResult> PScreenAction::run(QPointer<QWidget> screen, ProviderContainer &container,
                                                    QCoro::Task<void> action, FailureText failureText,
                                                    QString reportContext)
{
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !reportContext.isEmpty())
        co_await PAppError::report(container, failure, QString(), reportContext);

    PScreenActionResult result;
    result.failure = failure;
    result.screenGone = !screen;
    if (failure && screen && failureText)
        container.read(messageToastProvider)->showError(screen.data(), failureText(failure));
    co_return result;
}
