/*
 * Drives the update dialog presenter through each check outcome and checks which message box it
 * shows, which named buttons it offers and which address a click hands to the URL launcher. Each
 * test builds a presenter with an application name and usually a fake launcher that records
 * requested URLs, calls present with an outcome and an interactive flag, then inspects
 * currentDialog. Buttons are found by object name, so the presenter's button names are part of
 * what is tested. cleanup empties the plugin registry and deletes leftover top-level windows so
 * that no dialog or registered launcher carries into the next test.
 */
#include "platform/plugins/plugin_registry.h"
#include "platform/updater/update_dialog_presenter.h"
#include "support/fake_url_launcher.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Builds an offer whose three addresses are all https, so every button the presenter can show has
// a web target; tests copy it and overwrite single fields to drop or change one button.
PAppcastItem release()
{
    PAppcastItem item;
    item.title = QStringLiteral("Version 1.5.0");
    item.shortVersionString = QStringLiteral("1.5.0");
    item.version = QStringLiteral("50");
    item.link = QUrl(QStringLiteral("https://parlivo.example.com/en/download"));
    item.enclosureUrl = QUrl(QStringLiteral("https://cdn.example.com/Parlivo-1.5.0.zip"));
    item.releaseNotesLink = QUrl(QStringLiteral("https://parlivo.example.com/notes/1.5.0.html"));
    return item;
}

// Returns null when the dialog has no child button with that object name, which is how tests check
// that a button was left out.
QPushButton *button(QMessageBox *box, const char *name)
{
    return box->findChild<QPushButton *>(QString::fromLatin1(name));
}
} // namespace

class TestUpdateDialogPresenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void availableOffersDownloadPage();
    void releaseNotesAndLater();
    void onlyWebAddressesAreOffered();
    void upToDateAndFailureOnlyWhenAsked_data();
    void upToDateAndFailureOnlyWhenAsked();
    void newOutcomeReplacesOpenDialog();
    void putOffReleaseIsNotOfferedAgainBySchedule_data();
    void putOffReleaseIsNotOfferedAgainBySchedule();
    void feedTextIsShownAsPlainText();
    void usesRegisteredLauncherWhenNoneGiven();
};

void TestUpdateDialogPresenter::cleanup()
{
    // The registry is a process-wide singleton, so a launcher registered in
    // usesRegisteredLauncherWhenNoneGiven would otherwise still be found by presenters in later
    // tests.
    PPluginRegistry::instance().clear();
    // Dialogs left open by a test are top-level widgets; deleting them keeps the visible-box count
    // in newOutcomeReplacesOpenDialog from seeing windows from earlier tests.
    for (QWidget *widget : QApplication::topLevelWidgets())
        delete widget;
}

void TestUpdateDialogPresenter::availableOffersDownloadPage()
{
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), launcher);
    // false marks a scheduled check; an available release is still shown then, unlike the
    // up-to-date and failure outcomes tested below.
    presenter.present(PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0")), false);

    QMessageBox *box = presenter.currentDialog();
    QVERIFY(box);
    QCOMPARE(box->objectName(), QStringLiteral("updateAvailableDialog"));
    QVERIFY(box->isVisible());
    // Compared against availableText so the wording lives in one place, while the next check pins
    // the sentence with both the offered short version and the installed version.
    QCOMPARE(box->text(), PUpdateDialogPresenter::availableText(QStringLiteral("Parlivo"), QStringLiteral("1.5.0"),
                                                                QStringLiteral("1.4.0")));
    QVERIFY(box->text().contains(QStringLiteral("Parlivo 1.5.0 is now available (you have 1.4.0)")));
    // The download button is the default, so Enter takes the user to the download page.
    QCOMPARE(box->defaultButton(), button(box, "updateDownloadButton"));

    QSignalSpy launched(launcher.get(), &PFakeUrlLauncher::launchRequested);
    // This button opens item.link, the download page, not the archive in enclosureUrl; the archive
    // is used only when link is empty, as checked in onlyWebAddressesAreOffered.
    button(box, "updateDownloadButton")->click();
    QCOMPARE(launched.size(), 1);
    QCOMPARE(launcher->launched(), QList<QUrl>{QUrl(QStringLiteral("https://parlivo.example.com/en/download"))});
    // QTRY_VERIFY keeps processing events until currentDialog returns null, so the dialog is
    // allowed to go away after the click returns.
    QTRY_VERIFY(!presenter.currentDialog());
}

void TestUpdateDialogPresenter::releaseNotesAndLater()
{
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), launcher);
    presenter.present(PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0")), true);
    // The release-notes button opens releaseNotesLink; the test does not require the dialog to
    // close after it.
    button(presenter.currentDialog(), "updateReleaseNotesButton")->click();
    QCOMPARE(launcher->launched(), QList<QUrl>{QUrl(QStringLiteral("https://parlivo.example.com/notes/1.5.0.html"))});

    // Emptying the record lets the Later check below prove that Later launches nothing.
    launcher->clear();
    presenter.present(PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0")), true);
    // Later closes the dialog without handing any address to the launcher.
    button(presenter.currentDialog(), "updateLaterButton")->click();
    QTRY_VERIFY(!presenter.currentDialog());
    QVERIFY(launcher->launched().isEmpty());
}

void TestUpdateDialogPresenter::onlyWebAddressesAreOffered()
{
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), launcher);

    PAppcastItem item = release();
    // The three addresses get javascript, file and smb schemes; neither the download nor the
    // release-notes button may appear for them.
    item.link = QUrl(QStringLiteral("javascript:alert(1)"));
    item.enclosureUrl = QUrl(QStringLiteral("file:///Applications/Parlivo.app"));
    item.releaseNotesLink = QUrl(QStringLiteral("smb://server/notes"));
    presenter.present(PUpdateCheckResult::updateAvailable(item, QStringLiteral("1.4.0")), true);
    QMessageBox *box = presenter.currentDialog();
    QVERIFY(box);
    QVERIFY(!button(box, "updateDownloadButton"));
    QVERIFY(!button(box, "updateReleaseNotesButton"));
    // With both action buttons gone, Later becomes the default button.
    QCOMPARE(box->defaultButton(), button(box, "updateLaterButton"));

    // A web page that is missing falls back to the download itself.
    item = release();
    // Only link is emptied; the enclosure keeps its https address, so the download button still
    // appears.
    item.link = QUrl();
    presenter.present(PUpdateCheckResult::updateAvailable(item, QStringLiteral("1.4.0")), true);
    button(presenter.currentDialog(), "updateDownloadButton")->click();
    QCOMPARE(launcher->launched(), QList<QUrl>{QUrl(QStringLiteral("https://cdn.example.com/Parlivo-1.5.0.zip"))});
}

void TestUpdateDialogPresenter::upToDateAndFailureOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("dialog");
    // An empty dialog name means no dialog may appear: a scheduled check stays silent both when
    // nothing is new and when the check fails.
    QTest::newRow("up to date, asked") << false << true << "updateUpToDateDialog";
    QTest::newRow("up to date, scheduled") << false << false << "";
    QTest::newRow("failed, asked") << true << true << "updateFailedDialog";
    QTest::newRow("failed, scheduled") << true << false << "";
}

void TestUpdateDialogPresenter::upToDateAndFailureOnlyWhenAsked()
{
    QFETCH(bool, failed);
    QFETCH(bool, interactive);
    QFETCH(QString, dialog);
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), std::make_shared<PFakeUrlLauncher>());
    // The error message passed to failed must not reach the dialog text.
    const auto result = failed ? PUpdateCheckResult::failed({}, QStringLiteral("Connection refused"), QStringLiteral("1.4.0"))
                               : PUpdateCheckResult::upToDate(QStringLiteral("1.4.0"));
    presenter.present(result, interactive);
    if (dialog.isEmpty()) {
        QVERIFY(!presenter.currentDialog());
        return;
    }
    QMessageBox *box = presenter.currentDialog();
    QVERIFY(box);
    QCOMPARE(box->objectName(), dialog);
    // Failure shows the fixed failedText, which takes no arguments, while up-to-date names the
    // application and the installed version.
    QCOMPARE(box->text(), failed ? PUpdateDialogPresenter::failedText()
                                 : PUpdateDialogPresenter::upToDateText(QStringLiteral("Parlivo"), QStringLiteral("1.4.0")));
    QVERIFY(!box->text().contains(QStringLiteral("Connection refused"))); // raw errors stay in the log
}

void TestUpdateDialogPresenter::newOutcomeReplacesOpenDialog()
{
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), std::make_shared<PFakeUrlLauncher>());
    presenter.present(PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0")), false);
    // QPointer turns null once the first box is deleted, so the test can wait for the old dialog
    // to be destroyed, not just hidden.
    QPointer<QMessageBox> first = presenter.currentDialog();
    // The same offer is presented again, so replacing the open dialog does not depend on the
    // release changing.
    presenter.present(PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0")), false);
    QVERIFY(presenter.currentDialog() != first.data());
    QTRY_VERIFY(!first);
    const auto boxes = QApplication::topLevelWidgets();
    // Exactly one visible message box may remain among all top-level windows.
    QCOMPARE(std::count_if(boxes.begin(), boxes.end(),
                           [](QWidget *w) { return qobject_cast<QMessageBox *>(w) && w->isVisible(); }),
             1);
}

void TestUpdateDialogPresenter::putOffReleaseIsNotOfferedAgainBySchedule_data()
{
    // Three ways of dismissing the offer without acting on it: the Later button, the Escape key
    // and closing the window.
    QTest::addColumn<QString>("answer");
    QTest::newRow("later") << "later";
    QTest::newRow("escape") << "escape";
    QTest::newRow("window closed") << "close";
}

void TestUpdateDialogPresenter::putOffReleaseIsNotOfferedAgainBySchedule()
{
    QFETCH(QString, answer);
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), std::make_shared<PFakeUrlLauncher>());
    const auto offer = PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0"));
    // Presented as scheduled so that the later scheduled present of the same offer can be checked
    // for suppression.
    presenter.present(offer, false);
    QPointer<QMessageBox> box = presenter.currentDialog();
    QVERIFY(box);
    if (answer == QLatin1String("later"))
        button(box, "updateLaterButton")->click();
    else if (answer == QLatin1String("escape"))
        QTest::keyClick(box, Qt::Key_Escape);
    else
        box->close();
    // Every dismissal path must destroy the dialog before the presenter is asked again.
    QTRY_VERIFY(!box);

    // The next hourly check finds the same release: nothing comes up.
    presenter.present(offer, false);
    QVERIFY(!presenter.currentDialog());

    // A newer release is offered, and so is the put-off one when the user asks.
    PAppcastItem newer = release();
    // Version 51 differs from the put-off 50, so the presenter offers it even on a schedule; both
    // version and short version are changed.
    newer.version = QStringLiteral("51");
    newer.shortVersionString = QStringLiteral("1.5.1");
    presenter.present(PUpdateCheckResult::updateAvailable(newer, QStringLiteral("1.4.0")), false);
    QVERIFY(presenter.currentDialog());
    // interactive true brings the put-off 1.5.0 back, replacing the 1.5.1 dialog; the text check
    // confirms which release is on screen.
    presenter.present(offer, true);
    QVERIFY(presenter.currentDialog());
    QVERIFY(presenter.currentDialog()->text().contains(QStringLiteral("1.5.0")));
}

void TestUpdateDialogPresenter::feedTextIsShownAsPlainText()
{
    PAppcastItem item = release();
    // Markup in the feed's short version must appear as literal characters, not as formatting or
    // an image.
    item.shortVersionString = QStringLiteral("<b>2.0</b><img src=x>");
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"), std::make_shared<PFakeUrlLauncher>());
    presenter.present(PUpdateCheckResult::updateAvailable(item, QStringLiteral("1.4.0")), true);
    QMessageBox *box = presenter.currentDialog();
    // The box itself uses plain text, and every child label holding the markup is checked as well;
    // at least one label must show it literally.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    bool shownLiterally = false;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("<b>2.0</b>"))) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            shownLiterally = true;
        }
    }
    QVERIFY(shownLiterally);
}

void TestUpdateDialogPresenter::usesRegisteredLauncherWhenNoneGiven()
{
    auto launcher = std::make_shared<PFakeUrlLauncher>();
    // Registered under the name PUrlLauncherPlugin exposes; cleanup removes it again.
    PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), launcher);
    // No launcher is passed, so the click can only reach the fake through the registry lookup.
    PUpdateDialogPresenter presenter(QStringLiteral("Parlivo"));
    presenter.present(PUpdateCheckResult::updateAvailable(release(), QStringLiteral("1.4.0")), true);
    button(presenter.currentDialog(), "updateDownloadButton")->click();
    QCOMPARE(launcher->launched(), QList<QUrl>{QUrl(QStringLiteral("https://parlivo.example.com/en/download"))});
}

P_TEST_MAIN(TestUpdateDialogPresenter)
#include "test_update_dialog_presenter.moc"
