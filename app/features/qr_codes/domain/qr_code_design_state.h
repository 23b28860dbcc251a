#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"
#include "app/features/qr_codes/domain/qr_code_design_record.h"

#include <QList>
#include <QString>

#include <optional>

// The saved card designs of one restaurant and the design in use for it. An immutable value.
struct PQrCodeDesignState
{
    // The backend's order: the default design first, then the others oldest first.
    QList<PQrCodeDesignRecord> records;
    PQrCodeDesign activeDesign;
    // None for the built-in state of "no restaurant".
    std::optional<QString> restaurantId;

    // No records, the "classic-safe" design, no restaurant.
    static PQrCodeDesignState builtInDefault();

    // The state of the restaurant's records. The active design is the record matching
    // `previousActive` by id (unless that id is `deletedDesignId`), else the first default record's,
    // else "classic-safe".
    static PQrCodeDesignState fromRecords(std::optional<QString> restaurantId, QList<PQrCodeDesignRecord> records,
                                          const std::optional<PQrCodeDesign> &previousActive,
                                          const std::optional<QString> &deletedDesignId);

    bool operator==(const PQrCodeDesignState &other) const = default;
};
