#pragma once

// What every fuzz target shares: the input as a JSON object, and a failure that libFuzzer records.

#include "platform/errors/exceptions.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace PFuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as the backend would hand it over: a JSON object, or nothing when it is not one.
inline std::optional<QJsonObject> object(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes(data, size));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// A broken promise of the code under test (not a refusal it is allowed to make): libFuzzer keeps
// the input as a crash.
[[noreturn]] inline void fail(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

// Reads the row with the given parser; a PException is the refusal the parser promises, anything
// else escapes and is a finding.
template <typename Read>
void readRow(const uint8_t *data, size_t size, Read read)
{
    const std::optional<QJsonObject> row = object(data, size);
    if (!row)
        return;
    try {
        read(*row);
    } catch (const PException &) {
    }
}

} // namespace PFuzz
