/*
 * Accepts only the bare 36-character UUID text as a row id.
 */
#include "app/utils/row_id.h"

#include <QUuid>

bool isRowId(const QString &id)
{
    // QUuid also parses the braced 38-character form; the length check refuses it.
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}
