#pragma once

#include "app/ui/widgets/message_toast.h"

#include <QList>
#include <QString>
#include <QStringList>

// The toast service of a test: records every message a page shows (kind and text, in order) and
// then shows it like the real one, with a long display time and no animation so that a test can
// still find it on screen. A message without a widget to show it over is not shown, and not recorded.
class PRecordingToast : public PMessageToast
{
public:
    enum class Kind { Error, Info, Success };

    struct Shown
    {
        Kind kind;
        QString text;
    };

    explicit PRecordingToast(ParlivoLoggerPtr logger);

    void showError(QWidget *context, const QString &text) const override;
    void showInfo(QWidget *context, const QString &text) const override;
    void showSuccess(QWidget *context, const QString &text) const override;

    // Everything shown so far, oldest first.
    const QList<Shown> &shown() const { return m_shown; }
    // The texts of one kind, oldest first.
    QStringList texts(Kind kind) const;
    QStringList errors() const { return texts(Kind::Error); }
    QStringList infos() const { return texts(Kind::Info); }
    QStringList successes() const { return texts(Kind::Success); }
    void clear() { m_shown.clear(); }

private:
    // The service is handed around as const (pages read it from the container).
    mutable QList<Shown> m_shown;
};
