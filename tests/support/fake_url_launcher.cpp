/*
 * canLaunch accepts any valid URL that has a scheme. launch records and signals the address before
 * it fails or answers.
 */
#include "support/fake_url_launcher.h"

QCoro::Task<bool> PFakeUrlLauncher::canLaunch(QUrl url)
{
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> PFakeUrlLauncher::launch(QUrl url)
{
    m_launched.append(url);
    Q_EMIT launchRequested(url);
    if (m_error)
        std::rethrow_exception(m_error);
    co_return m_result;
}
