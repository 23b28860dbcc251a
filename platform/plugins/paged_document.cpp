#include "platform/plugins/paged_document.h"

#include "platform/errors/exceptions.h"
#include "platform/plugins/pdf_join.h"

#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

PPagedDocument::~PPagedDocument() = default;

namespace PPagedDocuments {

void paint(const PPagedDocument &document, QPagedPaintDevice &device)
{
    paint(document, device, 0, document.pageCount() - 1);
}

void paint(const PPagedDocument &document, QPagedPaintDevice &device, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, document.pageCount() - 1);

    QPainter painter;
    if (!painter.begin(&device))
        throw PStateError(QStringLiteral("The document could not be opened for painting."));
    // Without it the PDF engine compresses images as JPEG, which blurs the modules of QR codes.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (int page = first; page <= last; ++page) {
        if (page > first && !device.newPage())
            throw PStateError(QStringLiteral("The document could not start a new page."));
        painter.save();
        painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
        document.paintPage(painter, page);
        painter.restore();
    }
    painter.end();
}

namespace {

// Qt's PDF engine works each page through blocks of several megabytes (the page's content, the
// buffers it compresses through). glibc by default hands such blocks back to the system as soon as
// they are freed and maps them anew for the next page, and every new page of memory then faults in
// on first touch; with several threads writing at once those faults and the unmapping cost more
// than a third of the time. Freed blocks of that size are kept for reuse instead (what a process
// keeps only grows by the pages it really touched).
void keepWorkingMemory()
{
#if defined(__GLIBC__)
    static const bool tuned = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(tuned);
#endif
}

QByteArray wholePdf(const PPagedDocument &document, const QString &title)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Parlivo"));
        writer.setResolution(300);
        QPageLayout layout = document.pageLayout();
        layout.setMode(QPageLayout::FullPageMode);
        layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageLayout(layout);
        paint(document, writer);
    }
    return bytes;
}

} // namespace

QByteArray toPdf(const PPagedDocument &document, const QString &title)
{
    keepWorkingMemory();
    const QList<std::shared_ptr<const PPagedDocument>> parts = document.parts();
    QThreadPool *pool = document.partsPool();
    if (parts.size() < 2 || !pool)
        return wholePdf(document, title);

    // The parts are claimed in order by the calling thread and by helpers on the pool, each taking
    // the next part not yet taken, so every thread stays busy until the last part is claimed and the
    // calling thread never sits waiting while parts are still to be written.
    struct Written
    {
        PPdfJoin::Part pdf;
        std::exception_ptr error;
    };
    struct Run
    {
        std::atomic<int> next{0};
        std::vector<Written> written;
    };
    auto run = std::make_shared<Run>();
    run->written.resize(std::size_t(parts.size()));
    const auto writeParts = [run, parts, title]() {
        for (int index = run->next.fetch_add(1); index < parts.size(); index = run->next.fetch_add(1)) {
            Written &written = run->written[std::size_t(index)];
            try {
                written.pdf = PPdfJoin::read(wholePdf(*parts.at(index), title));
            } catch (...) {
                written.error = std::current_exception();
            }
        }
    };
    const int helpers = std::min(std::max(pool->maxThreadCount(), 1), int(parts.size()) - 1);
    QList<QFuture<void>> helping;
    for (int i = 0; i < helpers; ++i)
        helping.append(QtConcurrent::run(pool, writeParts));
    writeParts();
    // A helper not started by now finds nothing left and is taken back from the queue at once.
    for (QFuture<void> &helper : helping)
        helper.waitForFinished();

    QList<PPdfJoin::Part> pdfs;
    std::exception_ptr error;
    for (Written &written : run->written) {
        if (written.error && !error)
            error = written.error;
        pdfs.append(std::move(written.pdf));
    }
    if (error)
        std::rethrow_exception(error);
    return PPdfJoin::join(pdfs);
}

} // namespace PPagedDocuments
