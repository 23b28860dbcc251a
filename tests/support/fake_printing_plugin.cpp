/*
 * Records each job name and, only when the print is confirmed and a document is given, keeps its
 * page count and PDF.
 */
#include "tests/support/fake_printing_plugin.h"

QCoro::Task<bool> PFakePrintingPlugin::print(QString jobName, std::shared_ptr<const PPagedDocument> document)
{
    jobNames.append(jobName);
    if (!confirm || !document)
        co_return false;
    lastPageCount = document->pageCount();
    lastPdf = PPagedDocuments::toPdf(*document, jobName);
    co_return true;
}
