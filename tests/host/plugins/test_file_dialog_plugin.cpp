/*
 * Exercises the host file-dialog plugin by starting each asynchronous call, finding the panel it
 * has already shown among the visible top-level widgets, and answering it through the widget API
 * as the owner would. PTestWait::settle then waits for the task and yields its error or value.
 * Each test function gets a fresh temporary folder from init(), which cleanup() deletes, so files
 * written by one test never reach the next.
 */
#include "host/plugins/file_dialog_plugin.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

namespace {

// Returns the first visible top-level widget of type T whose objectName matches, or any visible
// one when the name is empty. Hidden widgets are skipped so that a closed panel still alive in
// memory is not found again. Returns null when nothing matches.
template<typename T>
T *findTopLevel(const QString &objectName = {})
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *typed = qobject_cast<T *>(widget);
        if (typed && typed->isVisible() && (objectName.isEmpty() || typed->objectName() == objectName))
            return typed;
    }
    return nullptr;
}

// Creates or truncates the file and writes the three bytes "old". A later size check of 3 proves
// the file was not overwritten. A failed QVERIFY here returns only from this helper.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
}

} // namespace

// The host's panels, opened with open() while the caller's task waits: the test finds them among
// the top-level windows and answers as the owner would.
class TestFileDialogPlugin : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test function by init() and removed by cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void nameFilters()
    {
        // A filter is the label followed by "*.ext" patterns in parentheses, joined by spaces,
        // with each extension's case kept: "png" and "PNG" give "(*.png *.PNG)".
        QCOMPARE(PHostFileDialogPlugin::nameFilter({QStringLiteral("PDF"), {QStringLiteral("pdf")}}),
                 QStringLiteral("PDF (*.pdf)"));
        QCOMPARE(PHostFileDialogPlugin::nameFilter({QStringLiteral("PNG image"), {QStringLiteral("png"), QStringLiteral("PNG")}}),
                 QStringLiteral("PNG image (*.png *.PNG)"));
    }

    void saveAddsTheSuffixBeforeAskingToReplace()
    {
        PHostFileDialogPlugin plugin;
        plugin.setStartFolder(m_dir->path());
        touch(m_dir->filePath(QStringLiteral("menu.pdf")));

        // Arguments are the proposed name, the filter list and the default suffix appended to
        // names typed without one.
        auto task = plugin.saveFile(QStringLiteral("table_1_qr.pdf"), {{QStringLiteral("PDF"), {QStringLiteral("pdf")}}},
                                    QStringLiteral("pdf"));
        // A QPointer, so that the check after the declined question can tell whether the panel has
        // been deleted.
        QPointer<QFileDialog> dialog = findTopLevel<QFileDialog>(QStringLiteral("saveFileDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("pdf"));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("table_1_qr.pdf"));

        // The owner types "menu": the panel asks about "menu.pdf", the file that would be written.
        QString question;
        // Queued before accept() because the question box is answered while accept() is still
        // running. The zero timer fires inside the event loop that runs while the box is open,
        // QTRY_VERIFY waits for it to appear, and No is clicked.
        QTimer::singleShot(0, this, [&question] {
            QTRY_VERIFY(findTopLevel<QMessageBox>());
            auto *box = findTopLevel<QMessageBox>();
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        dialog->selectFile(QStringLiteral("menu"));
        static_cast<QDialog *>(dialog)->accept(); // as the panel's Save button does
        QVERIFY2(question.contains(QStringLiteral("menu.pdf")), qPrintable(question));
        // Declining the replace question leaves the save panel open for another name.
        QVERIFY(dialog && dialog->isVisible()); // declined: the panel stays

        // A new name is taken with the suffix.
        dialog->selectFile(QStringLiteral("cards"));
        static_cast<QDialog *>(dialog)->accept(); // as the panel's Save button does
        // "cards" has no match, so no question is asked and the task resolves with the suffixed
        // path.
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(!settled.error);
        QCOMPARE(*settled.value, std::optional<QString>(m_dir->filePath(QStringLiteral("cards.pdf"))));
        // Still three bytes: the declined "menu.pdf" was not written.
        QCOMPARE(QFile(m_dir->filePath(QStringLiteral("menu.pdf"))).size(), qint64(3));
        // Saving inside the start folder leaves the remembered start folder as it was.
        QCOMPARE(plugin.startFolder(), m_dir->path());
    }

    // The panels never start in a folder that does not exist (they would open in the working
    // folder): a remembered folder removed since gives way to Documents, or home without one.
    void aMissingStartFolderIsPassedOver()
    {
        PHostFileDialogPlugin plugin;
        plugin.setStartFolder(m_dir->filePath(QStringLiteral("removed")));
        const QString start = plugin.startFolder();
        // The removed folder gives way to the existing Documents folder, which must be an absolute
        // directory.
        QCOMPARE(start, PHostFileDialogPlugin::existingDocumentsFolder());
        QVERIFY(QFileInfo(start).isDir());
        QVERIFY(QFileInfo(start).isAbsolute());
    }

    // A suggested path opens the panel in its folder with its name proposed.
    void saveOpensInTheFolderOfASuggestedPath()
    {
        PHostFileDialogPlugin plugin;
        plugin.setStartFolder(QDir::tempPath());
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("exports")));
        const QString folder = m_dir->filePath(QStringLiteral("exports"));
        auto task = plugin.saveFile(folder + QStringLiteral("/parlivo_qr_codes.pdf"),
                                    {{QStringLiteral("PDF"), {QStringLiteral("pdf")}}}, QStringLiteral("pdf"));
        auto *dialog = findTopLevel<QFileDialog>(QStringLiteral("saveFileDialog"));
        QVERIFY(dialog);
        // Both sides are made absolute because directory() may give an equal path in another form.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(dialog->selectedFiles().value(0), QDir(folder).filePath(QStringLiteral("parlivo_qr_codes.pdf")));
        // Rejected and then settled so that the pending task does not outlive the plugin.
        dialog->reject();
        PTestWait::settle(std::move(task));
    }

    void cancelledSaveGivesNothing()
    {
        PHostFileDialogPlugin plugin;
        plugin.setStartFolder(m_dir->path());
        auto task = plugin.saveFile(QStringLiteral("x.png"), {{QStringLiteral("PNG image"), {QStringLiteral("png")}}},
                                    QStringLiteral("png"));
        auto *dialog = findTopLevel<QFileDialog>(QStringLiteral("saveFileDialog"));
        QVERIFY(dialog);
        dialog->reject();
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(!settled.error);
        // Cancelling gives an empty optional rather than an error.
        QCOMPARE(*settled.value, std::optional<QString>());
    }

    void chooseFolder()
    {
        PHostFileDialogPlugin plugin;
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("cards")));
        plugin.setStartFolder(QDir::tempPath());
        // The caller's folder wins over the plugin's own.
        auto task = plugin.chooseFolder(m_dir->path());
        auto *dialog = findTopLevel<QFileDialog>(QStringLiteral("chooseFolderDialog"));
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(m_dir->path()).absolutePath());
        // Folder mode with only directories shown, so accept() returns the selected directory
        // itself.
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        dialog->selectFile(m_dir->filePath(QStringLiteral("cards")));
        static_cast<QDialog *>(dialog)->accept(); // as the panel's Save button does
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(!settled.error);
        QCOMPARE(*settled.value, std::optional<QString>(m_dir->filePath(QStringLiteral("cards"))));
    }

    // One name is quoted in the question, while several are counted, as in "3 files already
    // exist".
    void confirmReplaceAsksOnce_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("textPart");
        QTest::newRow("one, replaced") << QStringList{QStringLiteral("table_1_qr.png")} << true
                                       << QStringLiteral("\"table_1_qr.png\" already exists");
        QTest::newRow("three, kept") << QStringList{QStringLiteral("a_qr.png"), QStringLiteral("b_qr.png"),
                                                    QStringLiteral("c_qr.png")}
                                     << false << QStringLiteral("3 files already exist");
    }

    void confirmReplaceAsksOnce()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, replace);
        QFETCH(QString, textPart);
        PHostFileDialogPlugin plugin;
        // Returns a task for a bool: true means the listed files in the folder may be replaced.
        auto task = plugin.confirmReplace(m_dir->path(), names);
        auto *box = findTopLevel<QMessageBox>(QStringLiteral("confirmReplaceDialog"));
        QVERIFY(box);
        QVERIFY2(box->text().contains(textPart), qPrintable(box->text()));
        // Cancel is the default button, so pressing Enter keeps the existing files.
        QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Cancel));
        if (replace) {
            // The Replace button is found by its text, since it is not looked up through a
            // standard button.
            QAbstractButton *replaceButton = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QStringLiteral("Replace"))
                    replaceButton = button;
            }
            QVERIFY(replaceButton);
            replaceButton->click();
        } else {
            box->button(QMessageBox::Cancel)->click();
        }
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(!settled.error);
        QCOMPARE(*settled.value, replace);
    }

    void nothingToReplaceAsksNothing()
    {
        PHostFileDialogPlugin plugin;
        // With an empty list the task resolves true at once, and no box is ever shown.
        const auto settled = PTestWait::settle(plugin.confirmReplace(m_dir->path(), {}));
        QCOMPARE(*settled.value, true);
        QVERIFY(!findTopLevel<QMessageBox>());
    }
};

P_TEST_MAIN(TestFileDialogPlugin)
#include "test_file_dialog_plugin.moc"
