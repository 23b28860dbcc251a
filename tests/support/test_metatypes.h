#pragma once

// Value types of Qt Test data columns that more than one test uses, declared once for the bundle.

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
