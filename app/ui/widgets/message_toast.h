#pragma once

#include "app/utils/parlivo_logger.h"
#include "platform/state/state.h"
#include "platform/widgets/toast.h"

#include <QColor>
#include <QString>

#include <memory>

class QWidget;

// The toast service shared by all pages: error, info and success messages floating over the bottom
// of the window that shows `context`. A message replaces the one showing; each one is logged.
// The three show functions are virtual so that tests can record what a page shows.
class PMessageToast
{
public:
    explicit PMessageToast(ParlivoLoggerPtr logger, PToast::Timing timing = PToast::defaultTiming());
    virtual ~PMessageToast() = default;

    virtual void showError(QWidget *context, const QString &text) const;
    virtual void showInfo(QWidget *context, const QString &text) const;
    virtual void showSuccess(QWidget *context, const QString &text) const;

    const PToast::Timing &timing() const { return m_timing; }

private:
    enum class ToastKind { Error, Info, Success };
    static QString label(ToastKind kind);

    void showSnackBar(QWidget *context, const QString &text, const QColor &background, ToastKind kind) const;

    ParlivoLoggerPtr m_logger;
    PToast::Timing m_timing;
};

// The toast service; pages read it, never watch it.
extern const Provider<std::shared_ptr<PMessageToast>> messageToastProvider;
