/*
 * Shows update outcomes as message boxes: an available release always, and the up-to-date or
 * failure notes only for checks the user asked for. m_dialog holds the latest box, and a new box
 * replaces and closes the old one. A release put off with Later, Escape or closing is remembered
 * by its versions and not offered again by timed checks. The Download and Release Notes buttons
 * open their addresses through the URL launcher plugin.
 */
#include "platform/updater/update_dialog_presenter.h"

#include "platform/plugins/plugins.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPushButton>

Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

namespace {
QString releaseKey(const PAppcastItem &item)
{
    // Both versions together identify a release, for example "43/1.5.0".
    return item.version + QLatin1Char('/') + item.shortVersionString;
}

// Takes the launcher and URL by value because the task runs on after openPage() returns. When no
// launcher was given, the registry's plugin is looked up at launch time.
QCoro::Task<void> launch(std::shared_ptr<PUrlLauncherPlugin> launcher, QUrl url)
{
    try {
        if (!launcher)
            launcher = PPluginRegistry::instance().get<PUrlLauncherPlugin>();
        // A refused launch and a thrown std::exception are only logged, with user information
        // removed from the address.
        if (!co_await launcher->launch(url))
            qCWarning(lcUpdater) << "Could not open" << url.toString(QUrl::RemoveUserInfo);
    } catch (const std::exception &error) {
        qCWarning(lcUpdater) << "Could not open" << url.toString(QUrl::RemoveUserInfo) << ":" << error.what();
    }
}
} // namespace

PUpdateDialogPresenter::PUpdateDialogPresenter(QString appName, std::shared_ptr<PUrlLauncherPlugin> launcher,
                                               QObject *parent)
    : QObject(parent)
    , m_appName(std::move(appName))
    , m_launcher(std::move(launcher))
{
}

PUpdateDialogPresenter::~PUpdateDialogPresenter()
{
    if (m_dialog)
        m_dialog->deleteLater();
}

QString PUpdateDialogPresenter::availableText(const QString &appName, const QString &newVersion,
                                              const QString &currentVersion)
{
    return QStringLiteral("A new version of %1 is available!\n\n"
                          "%1 %2 is now available (you have %3). Would you like to open its download page?")
        .arg(appName, newVersion, currentVersion);
}

QString PUpdateDialogPresenter::upToDateText(const QString &appName, const QString &currentVersion)
{
    return QStringLiteral("You're up to date!\n\n%1 %2 is currently the newest version available.")
        .arg(appName, currentVersion);
}

QString PUpdateDialogPresenter::failedText()
{
    return QStringLiteral("Update Error!\n\nAn error occurred while checking for updates. Please try again later.");
}

void PUpdateDialogPresenter::present(const PUpdateCheckResult &result, bool interactive)
{
    switch (result.outcome) {
    case PUpdateCheckResult::Outcome::UpdateAvailable: {
        // A copy, because the click handler keeps it after the result is gone.
        const PAppcastItem item = *result.item;
        const QString key = releaseKey(item);
        // Only timed checks honour a release that was put off; a check the user asked for shows it
        // again.
        if (!interactive && m_declined.contains(key)) {
            qCInfo(lcUpdater) << "Not offering again the update put off in this run:" << item.displayVersion();
            return;
        }
        QMessageBox *box = createDialog(
            QStringLiteral("updateAvailableDialog"),
            availableText(m_appName, item.displayVersion(), result.currentVersion), QMessageBox::Information);
        QPushButton *download = nullptr;
        QPushButton *notes = nullptr;
        const QUrl page = item.downloadPage();
        // Download appears only when the item has an http or https page or download address.
        if (!page.isEmpty()) {
            download = box->addButton(QStringLiteral("Download"), QMessageBox::AcceptRole);
            download->setObjectName(QStringLiteral("updateDownloadButton"));
        }
        if (PAppcastItem::isOpenableUrl(item.releaseNotesLink)) {
            notes = box->addButton(QStringLiteral("Release Notes"), QMessageBox::ActionRole);
            notes->setObjectName(QStringLiteral("updateReleaseNotesButton"));
        }
        QPushButton *later = box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        later->setObjectName(QStringLiteral("updateLaterButton"));
        // With no download address, the default button falls to Later.
        box->setDefaultButton(download ? download : later);
        // Captures copies of the page and the item; the button pointers are only compared and may
        // be null.
        connect(box, &QMessageBox::buttonClicked, this, [this, download, notes, page, item](QAbstractButton *button) {
            if (download && button == download)
                openPage(page);
            else if (notes && button == notes)
                openPage(item.releaseNotesLink);
        });
        // "Later" and Escape end on the reject button; closing the box ends on no button at all.
        connect(box, &QMessageBox::finished, this, [this, box, later, key] {
            // Download or Release Notes records no decline, so a timed check may offer the release
            // again.
            if (box->clickedButton() == later || !box->clickedButton())
                m_declined.insert(key);
        });
        box->open();
        break;
    }
    case PUpdateCheckResult::Outcome::UpToDate:
        // Timed checks stay silent when nothing is new or when the check failed.
        if (!interactive)
            return;
        createDialog(QStringLiteral("updateUpToDateDialog"), upToDateText(m_appName, result.currentVersion),
                     QMessageBox::Information)
            ->open();
        break;
    case PUpdateCheckResult::Outcome::Failed:
        if (!interactive)
            return;
        createDialog(QStringLiteral("updateFailedDialog"), failedText(), QMessageBox::Warning)->open();
        break;
    }
}

QMessageBox *PUpdateDialogPresenter::createDialog(const QString &objectName, const QString &text,
                                                  QMessageBox::Icon icon)
{
    // The old box is disconnected first so that closing it does not fire its finished handler and
    // record the release as put off.
    if (m_dialog) {
        m_dialog->disconnect(this); // replaced, not answered
        m_dialog->close();
        m_dialog->deleteLater();
    }
    // Parented to the active window when there is one; WA_DeleteOnClose frees the box once it is
    // closed.
    auto *box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(objectName);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setIcon(icon);
    // Plain text, so versions and names from the feed are shown as written and never read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    m_dialog = box;
    return box;
}

void PUpdateDialogPresenter::openPage(const QUrl &url)
{
    // Checked again here so that only http or https addresses with a host are ever launched.
    if (!PAppcastItem::isOpenableUrl(url))
        return;
    // The task is not awaited; launch() logs its own failures.
    launch(m_launcher, url);
}
