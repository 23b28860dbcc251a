#pragma once

#include <QString>

// Whether `id` is written as the backend's row ids are (a UUID in its 36-character form). An id
// from a link that is not cannot name any row: a read by it finds nothing, and no request is sent
// (the backend would refuse the query).
bool isRowId(const QString &id);
