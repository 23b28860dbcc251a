/*
 * Prints a paged document: the print dialog is shown with open() and awaited through a promise,
 * then the chosen page range is painted on a worker thread. The printer and the document are
 * shared pointers captured by the worker, so they stay alive while it runs. An exception thrown
 * while painting is carried back and rethrown on the awaiting side.
 */
#include "host/plugins/printing_plugin.h"

#include "host/plugins/file_dialog_plugin.h"
#include "platform/async/shared_future.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>

void PHostPrintingPlugin::printPages(const PPagedDocument &document, QPrinter &printer)
{
    int first = 0;
    int last = document.pageCount() - 1;
    // The dialog's page numbers start at 1 and the document's at 0: a range 2 to 5 on a 3-page
    // document paints indices 1 to 2. A fromPage of 0 means no range, so every page is painted.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(printer.fromPage() - 1, 0);
        last = std::min(printer.toPage() - 1, last);
    }
    PPagedDocuments::paint(document, printer, first, last);
}

QString PHostPrintingPlugin::printToFileProposal(const QString &jobName)
{
    QString stem = jobName.trimmed();
    stem.replace(QLatin1Char('/'), QLatin1Char('-'));
    stem.replace(QLatin1Char('\\'), QLatin1Char('-'));
    // Leading dots are dropped so the proposal is not a hidden file: "..report" gives
    // "report.pdf", and a name of only dots or spaces gives "print.pdf".
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    if (stem.isEmpty())
        stem = QStringLiteral("print");
    return QDir(PHostFileDialogPlugin::existingDocumentsFolder()).absoluteFilePath(stem + QStringLiteral(".pdf"));
}

QCoro::Task<bool> PHostPrintingPlugin::print(QString jobName, std::shared_ptr<const PPagedDocument> document)
{
    if (!document)
        co_return false;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setCreator(QStringLiteral("Parlivo"));
    printer->setFullPage(true);
    printer->setPageLayout(document->pageLayout());
    // An empty document still gets the range 1 to 1.
    printer->setFromTo(1, std::max(document->pageCount(), 1));

    auto *dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setWindowTitle(jobName);
    dialog->setMinMax(1, std::max(document->pageCount(), 1));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The toolkit's dialog keeps the output file of "Print to file" in a field of this name.
    if (auto *outputFile = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
        outputFile->setText(printToFileProposal(jobName));

    PPromise<int> outcome;
    QObject::connect(dialog, &QDialog::finished, dialog, [outcome](int code) mutable { outcome.tryComplete(code); });
    // Finished or destruction, whichever comes first, completes the promise; tryComplete ignores
    // the second.
    QObject::connect(dialog, &QObject::destroyed, [outcome]() mutable { outcome.tryComplete(QDialog::Rejected); });
    dialog->open();
    PSharedFuture<int> closed = outcome.future();
    const int code = co_await closed;
    if (code != QDialog::Accepted)
        co_return false;

    // QPainter may paint on a QPrinter from a worker thread; the document keeps to what it holds.
    auto failure = std::make_shared<std::exception_ptr>();
    // The exception is kept in a shared slot rather than in the QFuture and rethrown after the
    // await, so it reaches the caller of print.
    QFuture<void> printing = QtConcurrent::run([printer, document, failure]() {
        try {
            printPages(*document, *printer);
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    // The coroutine resumes on the event loop once the worker is done; meanwhile the window keeps
    // handling events.
    co_await printing;
    if (*failure)
        std::rethrow_exception(*failure);
    co_return true;
}
