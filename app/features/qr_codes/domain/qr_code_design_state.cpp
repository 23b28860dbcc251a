/*
 * Builds the design states that the design notifier publishes: the built-in one with no
 * restaurant, and one made from a restaurant's freshly loaded records that keeps the previous
 * active design where it still exists.
 */
#include "app/features/qr_codes/domain/qr_code_design_state.h"

#include "app/features/qr_codes/domain/qr_code_template.h"

PQrCodeDesignState PQrCodeDesignState::builtInDefault()
{
    return PQrCodeDesignState{{}, PQrCodeTemplate::classicSafe().toDesign(), std::nullopt};
}

PQrCodeDesignState PQrCodeDesignState::fromRecords(std::optional<QString> restaurantId,
                                                   QList<PQrCodeDesignRecord> records,
                                                   const std::optional<PQrCodeDesign> &previousActive,
                                                   const std::optional<QString> &deletedDesignId)
{
    const PQrCodeDesignRecord *defaultRecord = nullptr;
    const PQrCodeDesignRecord *matching = nullptr;
    // A design with no id (never saved) or the design just deleted cannot be kept, so the choice
    // falls to the default.
    const bool canMatch = previousActive && previousActive->id() && previousActive->id() != deletedDesignId;
    // One pass; the first default and the first id match win. With [A default, B], previous B
    // gives B, previous B deleted gives A.
    for (const PQrCodeDesignRecord &record : records) {
        if (!defaultRecord && record.isDefault())
            defaultRecord = &record;
        if (!matching && canMatch && record.id() == *previousActive->id())
            matching = &record;
    }
    // Copied out of the records before they are moved below, while the pointers into them still
    // hold.
    PQrCodeDesign active = matching        ? matching->design()
                           : defaultRecord ? defaultRecord->design()
                                           : PQrCodeTemplate::classicSafe().toDesign();
    return PQrCodeDesignState{std::move(records), std::move(active), std::move(restaurantId)};
}
