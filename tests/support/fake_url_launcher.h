#pragma once

#include "platform/plugins/plugins.h"

#include <QList>
#include <QUrl>

#include <exception>

// A URL plug-in that opens nothing: it records every address it is asked to launch and answers
// with the configured result (or fails with the configured error).
class PFakeUrlLauncher : public PUrlLauncherPlugin
{
    Q_OBJECT
public:
    using PUrlLauncherPlugin::PUrlLauncherPlugin;

    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;

    // What launch answers (default true).
    void setResult(bool result) { m_result = result; }
    // When set, launch records the address and then fails with this error.
    void setError(std::exception_ptr error) { m_error = std::move(error); }

    const QList<QUrl> &launched() const { return m_launched; }
    void clear() { m_launched.clear(); }

Q_SIGNALS:
    void launchRequested(const QUrl &url);

private:
    QList<QUrl> m_launched;
    bool m_result = true;
    std::exception_ptr m_error;
};
