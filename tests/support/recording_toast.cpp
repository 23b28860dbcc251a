/*
 * Records each message shown over a widget, with its kind, and then passes it to the message toast
 * so it is still displayed; texts() filters the record by kind, oldest first.
 */
#include "tests/support/recording_toast.h"

#include <chrono>

PRecordingToast::PRecordingToast(ParlivoLoggerPtr logger)
    : PMessageToast(std::move(logger), PToast::Timing{std::chrono::milliseconds(60000), std::chrono::milliseconds(0)})
{
}

void PRecordingToast::showError(QWidget *context, const QString &text) const
{
    // A null context is not recorded, but the base call below still runs for it.
    if (context)
        m_shown.append({Kind::Error, text});
    PMessageToast::showError(context, text);
}

void PRecordingToast::showInfo(QWidget *context, const QString &text) const
{
    if (context)
        m_shown.append({Kind::Info, text});
    PMessageToast::showInfo(context, text);
}

void PRecordingToast::showSuccess(QWidget *context, const QString &text) const
{
    if (context)
        m_shown.append({Kind::Success, text});
    PMessageToast::showSuccess(context, text);
}

QStringList PRecordingToast::texts(Kind kind) const
{
    QStringList result;
    for (const Shown &entry : m_shown) {
        if (entry.kind == kind)
            result << entry.text;
    }
    return result;
}
