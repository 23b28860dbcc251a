#pragma once

#include "platform/errors/exceptions.h"

// A table operation that has nothing to work on: there is no current restaurant, or the tables of
// the current restaurant have not been loaded yet. Nothing was sent to the backend.
class PTablesUnavailableException : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("TablesUnavailableException"); }
};
