#pragma once

#include "platform/plugins/plugins.h"

#include <QByteArray>
#include <QStringList>

// The printer for tests: "prints" every page of the document into a PDF titled after the job, the
// way a print-to-file printer would, unless the test plays a cancelled print dialog.
class PFakePrintingPlugin : public PPrintingPlugin
{
    Q_OBJECT
public:
    using PPrintingPlugin::PPrintingPlugin;

    QCoro::Task<bool> print(QString jobName, std::shared_ptr<const PPagedDocument> document) override;

    // false plays the owner cancelling the print dialog.
    bool confirm = true;

    QStringList jobNames;   // every job asked for, in order
    QByteArray lastPdf;     // what the last confirmed job printed
    int lastPageCount = 0;
};
