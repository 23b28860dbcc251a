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
    const QList<std::shared_ptr<const PPagedDocument>> parts = document.parts();
    QThreadPool *pool = document.partsPool();
    if (parts.size() < 2 || !pool)
        return wholePdf(document, title);

    struct Written
    {
        QByteArray bytes;
        std::exception_ptr error;
    };
    QList<QFuture<Written>> writing;
    for (const std::shared_ptr<const PPagedDocument> &part : parts) {
        writing.append(QtConcurrent::run(pool, [part, title]() {
            Written written;
            try {
                written.bytes = wholePdf(*part, title);
            } catch (...) {
                written.error = std::current_exception();
            }
            return written;
        }));
    }
    QList<QByteArray> pdfs;
    std::exception_ptr error;
    for (QFuture<Written> &future : writing) {
        future.waitForFinished();
        Written written = future.takeResult();
        if (written.error && !error)
            error = written.error;
        pdfs.append(std::move(written.bytes));
    }
    if (error)
        std::rethrow_exception(error);
    return PPdfJoin::join(pdfs);
}

} // namespace PPagedDocuments
