/*
 * Tests the printing plug-in. print opens a print dialog and returns a task that settles when the
 * dialog closes, printPages renders the selected page range to a QPrinter, and printToFileProposal
 * builds the name offered for printing to a file. GreyPages is a paged document whose pages can be
 * told apart by their colour. openPrintDialog finds the visible dialog among the top-level
 * widgets, which only works because print returns while the dialog is still showing. The range
 * test prints to a PDF file, loads it with Poppler and reads back pixel colours.
 */
#include "host/plugins/printing_plugin.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <poppler/qt6/poppler-qt6.h>

namespace {

// Page n is filled with a grey of 40 × n.
class GreyPages : public PPagedDocument
{
public:
    explicit GreyPages(int pages)
        : m_pages(pages)
    {
    }
    int pageCount() const override { return m_pages; }
    QPageLayout pageLayout() const override
    {
        // A4 portrait with zero margins in points; the range test gives this layout to the
        // printer, so each page fills the whole sheet.
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
    void paintPage(QPainter &painter, int page) const override
    {
        // The page index passed in is zero-based, as the range test shows: printed page 2 comes
        // back grey 40. Colours stay within 0..255 only up to index 6, because 40 × 7 = 280.
        painter.fillRect(QRectF(0, 0, 595.28, 841.89), QColor(40 * page, 40 * page, 40 * page));
    }

private:
    int m_pages;
};

QPrintDialog *openPrintDialog()
{
    // Only a visible dialog counts, so a hidden dialog left over from an earlier test is passed
    // over.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    // Null when no print dialog is showing, which fails the QVERIFY that follows.
    return nullptr;
}

} // namespace

class TestPrintingPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogIsOpenedForTheJobAndCancelPrintsNothing()
    {
        PHostPrintingPlugin plugin;
        auto document = std::make_shared<GreyPages>(3);
        // The task is left pending, and the dialog it opened is found and checked before the task
        // is settled.
        auto task = plugin.print(QStringLiteral("Table 7"), document);
        // The dialog is open while the task waits: opened with open(), not a nested event loop.
        QPrintDialog *dialog = openPrintDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("printDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Table 7"));
        QCOMPARE(dialog->printer()->docName(), QStringLiteral("Table 7"));
        QCOMPARE(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(dialog->maxPage(), 3);
        // Rejecting the dialog settles the task with the value false and no error, so a cancelled
        // job is not an error.
        dialog->reject();
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(!settled.error);
        QCOMPARE(*settled.value, false);
    }

    // "Print to file" proposes a file in a folder that exists, under an absolute name: here a
    // fresh profile without a Documents folder, so its home folder. A slash of the job name is
    // no folder.
    void printToFileProposesAFileInAnExistingFolder()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("home")));
        // Made absolute, because the proposal must be an absolute name and is compared as a
        // string.
        const QString home = QDir(root.filePath(QStringLiteral("home"))).absolutePath();
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        // Recorded separately from the saved value, so the guard can unset a variable that was
        // unset before instead of leaving it set to an empty value.
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        // The guard restores HOME and XDG_CONFIG_HOME on every exit, including the early return of
        // a failed check.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            if (hadConfig)
                qputenv("XDG_CONFIG_HOME", savedConfig);
            else
                qunsetenv("XDG_CONFIG_HOME");
        });

        // The slash in "Bar/Patio" becomes a dash, so no subfolder is proposed; with no Documents
        // folder in the fresh home, the file goes straight into home.
        QCOMPARE(PHostPrintingPlugin::printToFileProposal(QStringLiteral("Bar/Patio")),
                 QDir(home).filePath(QStringLiteral("Bar-Patio.pdf")));
        PHostPrintingPlugin plugin;
        auto task = plugin.print(QStringLiteral("Table 7"), std::make_shared<GreyPages>(1));
        QPrintDialog *dialog = openPrintDialog();
        QVERIFY(dialog);
        // The output-file field is looked up by the object name "filename"; if no such field is
        // found, QVERIFY fails.
        auto *outputFile = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(outputFile);
        QCOMPARE(outputFile->text(), QDir(home).filePath(QStringLiteral("Table 7.pdf")));
        dialog->reject();
        QVERIFY(!PTestWait::settle(std::move(task)).error);
    }

    void printsThePagesOfTheChosenRange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("printed.pdf"));
        GreyPages document(5);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Full-page mode puts the origin at the paper's edge instead of inside the printable area,
        // so the corner pixels checked below are painted.
        printer.setFullPage(true);
        printer.setPageLayout(document.pageLayout());
        printer.setPrintRange(QPrinter::PageRange);
        // setFromTo counts pages from 1, so 2..4 selects three pages, and the PDF must have 3 of
        // them.
        printer.setFromTo(2, 4);
        PHostPrintingPlugin::printPages(document, printer);

        auto pdf = Poppler::Document::load(path);
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), 3);
        // Pages 2..4 of the document (greys 40, 80, 120), each over its whole A4 page.
        for (int i = 0; i < 3; ++i) {
            auto page = pdf->page(i);
            // 595.28 points is the A4 width; the 0.5 tolerance allows for rounding in the PDF.
            QVERIFY(std::abs(page->pageSizeF().width() - 595.28) < 0.5);
            // At 72 dpi one pixel is one point, so (2, 2) lies near the top-left corner and (590,
            // 836) near the bottom-right corner of the 595 × 842 page; both must carry the page's
            // grey.
            const QImage image = page->renderToImage(72, 72);
            QCOMPARE(qRed(image.pixel(2, 2)), 40 * (i + 1));
            QCOMPARE(qRed(image.pixel(590, 836)), 40 * (i + 1));
        }
    }
};

P_TEST_MAIN(TestPrintingPlugin)
#include "test_printing_plugin.moc"
