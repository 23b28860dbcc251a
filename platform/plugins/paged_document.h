#pragma once

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPainter;
class QPagedPaintDevice;
class QThreadPool;

// A document of pages that one paint routine draws, for the PDF writer and the printer alike.
//
// paintPage() draws page `page` (0-based) with the painter's units in points (1/72 inch) and its
// origin at the page's top-left corner; the page has the size of pageLayout(). It may run on a
// worker thread: an implementation keeps to what it holds and paints nothing shared.
class PPagedDocument
{
public:
    virtual ~PPagedDocument();

    virtual int pageCount() const = 0;
    // The page size and orientation; margins are the document's own business (paintPage draws the
    // whole page).
    virtual QPageLayout pageLayout() const = 0;
    virtual void paintPage(QPainter &painter, int page) const = 0;

    // A document that can be painted on several threads at once splits itself into parts: documents
    // of its consecutive pages, in order, each painted on its own thread, all used only while this
    // document lives. The default is no split.
    virtual QList<std::shared_ptr<const PPagedDocument>> parts() const { return {}; }
    // The pool the parts are painted on (with parts()).
    virtual QThreadPool *partsPool() const { return nullptr; }
};

namespace PPagedDocuments {

// Paints pages first..last (0-based, clamped to the document) onto the device, a QPdfWriter or a
// QPrinter set up to paint its full page, one device page each, with lossless images (the PDF
// engine would otherwise store images as JPEG and blur QR modules). The device keeps its page
// layout. Throws PStateError when the device cannot be painted on.
void paint(const PPagedDocument &document, QPagedPaintDevice &device, int first, int last);
void paint(const PPagedDocument &document, QPagedPaintDevice &device);

// The document as PDF bytes with the given title. A document without pages gives one empty page.
// A document with parts has them written side by side, each into a PDF of its own, and joined into
// one: the calling thread and helpers on the document's pool each take the next part not yet taken
// until none is left, and read it for the join as soon as it is written. The first failure of a part
// is thrown once every part has ended.
QByteArray toPdf(const PPagedDocument &document, const QString &title);

} // namespace PPagedDocuments
