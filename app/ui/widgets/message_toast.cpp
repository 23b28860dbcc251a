/*
 * Shows short messages as toasts and writes each to the log. The provider builds one shared
 * PMessageToast with the watched logger. showError, showInfo and showSuccess choose the background
 * from the theme of the context widget; showSnackBar then finds the messenger for that widget,
 * logs the line and shows the toast. With no messenger the toast is skipped and only a warning is
 * logged. A null logger is allowed: logging is then left out.
 */
#include "app/ui/widgets/message_toast.h"

#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/utils/base_providers.h"
#include "platform/widgets/toast_messenger.h"

// The provider builds the toast from the logger it watches.
const Provider<std::shared_ptr<PMessageToast>> messageToastProvider{
    QStringLiteral("messageToastProvider"),
    [](Ref &ref) { return std::make_shared<PMessageToast>(ref.watch(loggerProvider)); }};

PMessageToast::PMessageToast(ParlivoLoggerPtr logger, PToast::Timing timing)
    : m_logger(std::move(logger))
    , m_timing(timing)
{
}

QString PMessageToast::label(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Error:
        return QStringLiteral("error");
    case ToastKind::Info:
        return QStringLiteral("info");
    case ToastKind::Success:
        return QStringLiteral("success");
    }
    // A value outside the three kinds gets an empty label.
    return {};
}

void PMessageToast::showError(QWidget *context, const QString &text) const
{
    const PColorScheme scheme = PColorScheme::of(PColors::isDark(context));
    showSnackBar(context, text, scheme.error, ToastKind::Error);
}

void PMessageToast::showInfo(QWidget *context, const QString &text) const
{
    const PColorScheme scheme = PColorScheme::of(PColors::isDark(context));
    showSnackBar(context, text, scheme.primary, ToastKind::Info);
}

void PMessageToast::showSuccess(QWidget *context, const QString &text) const
{
    showSnackBar(context, text, PColors::positive(context), ToastKind::Success);
}

void PMessageToast::showSnackBar(QWidget *context, const QString &text, const QColor &background,
                                 ToastKind kind) const
{
    PToastMessenger *messenger = PToastMessenger::forContext(context);
    if (!messenger) {
        if (m_logger)
            m_logger->w(QStringLiteral("Toast skipped: no messenger found for: ") + text);
        return;
    }
    // An error "Could not save" is logged as "[UI] error: Could not save".
    const QString line = QStringLiteral("[UI] ") + label(kind) + QStringLiteral(": ") + text;
    if (m_logger) {
        // Errors go to the error level; info and success messages go to the info level.
        if (kind == ToastKind::Error)
            m_logger->e(line);
        else
            m_logger->i(line);
    }
    // Text on the toast takes the inverse-surface text colour, which is the theme's surface.
    const QColor foreground = PColorScheme::of(PColors::isDark(context)).onInverseSurface;
    messenger->show(text, background, foreground, m_timing);
}
