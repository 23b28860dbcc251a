#pragma once

#include "platform/updater/update_presenter.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class PUrlLauncherPlugin;
class QAbstractButton;
class QWidget;

// Shows update-check outcomes in a message box: an available release with a button that opens its
// download page (and one for its release notes when the feed names them) in the browser through
// the URL plug-in; "up to date" and failures only after a check the user asked for. A new outcome
// replaces a message box that is still open. A release the user put off ("Later", or closing the
// box) is not offered again by scheduled checks for as long as the presenter lives; a check the
// user asks for still shows it.
class PUpdateDialogPresenter : public QObject, public PUpdatePresenter
{
    Q_OBJECT
public:
    // launcher: opens the pages; without one the registered URL plug-in is used when a page is opened.
    explicit PUpdateDialogPresenter(QString appName, std::shared_ptr<PUrlLauncherPlugin> launcher = {},
                                    QObject *parent = nullptr);
    ~PUpdateDialogPresenter() override;

    void present(const PUpdateCheckResult &result, bool interactive) override;

    // The message box on screen, or nullptr.
    QMessageBox *currentDialog() const { return m_dialog; }

    static QString availableText(const QString &appName, const QString &newVersion, const QString &currentVersion);
    static QString upToDateText(const QString &appName, const QString &currentVersion);
    static QString failedText();

private:
    QMessageBox *createDialog(const QString &objectName, const QString &text, QMessageBox::Icon icon);
    void openPage(const QUrl &url);

    QString m_appName;
    std::shared_ptr<PUrlLauncherPlugin> m_launcher;
    QPointer<QMessageBox> m_dialog;
    QSet<QString> m_declined; // releases put off, by build and shown version
};
