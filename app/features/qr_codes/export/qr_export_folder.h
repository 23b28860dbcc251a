#pragma once

#include "platform/state/state.h"

#include <QString>

#include <memory>

// Where the save and folder panels of the QR exports open: the folder of the last export while it
// exists, else the user's Documents folder when it exists, else the home folder. Always an
// absolute path of an existing folder, never the process's working folder.
class PQrExportFolder
{
public:
    QString startFolder() const;
    // The folder a file was written to, or the folder files were written into.
    void remember(const QString &folder);

private:
    QString m_last;
};

// One for the process, so that every export page starts where the last export went.
extern const Provider<std::shared_ptr<PQrExportFolder>> qrExportFolderProvider;
