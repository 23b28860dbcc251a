#pragma once

#include "platform/plugins/plugins.h"

class QPrinter;

// Printing through the toolkit's print dialog (the system's own where there is one), opened with
// open(); the pages are painted onto the printer on a worker thread, so the window stays live.
class PHostPrintingPlugin : public PPrintingPlugin
{
    Q_OBJECT
public:
    using PPrintingPlugin::PPrintingPlugin;

    QCoro::Task<bool> print(QString jobName, std::shared_ptr<const PPagedDocument> document) override;

    // The file "Print to file" proposes: the job name (its slashes made dashes) with ".pdf", in the
    // user's Documents folder when it exists, else in the home folder. The toolkit's own proposal
    // is the working folder's, and a folder that may not exist.
    static QString printToFileProposal(const QString &jobName);

    // Paints the pages the printer's range asks for (all when it names none). Throws PStateError
    // when the printer cannot be painted on.
    static void printPages(const PPagedDocument &document, QPrinter &printer);
};
