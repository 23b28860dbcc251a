/*
 * Declares the keys of the shared text table, its table name and its rows for lookup through
 * PTranslatableMixin.
 */
#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts that several areas share.
class PGeneralStrings : public PTranslatableMixin<PGeneralStrings>
{
public:
    // using enum Key lets callers write PGeneralStrings::dateAtTime, as local_time_texts.cpp does.
    enum class Key {
        add,
        appName,
        cancel,
        create,
        dateAtTime,
        delete_, // "delete" (a C++ keyword)
        emailPlaceholder,
        ownerDashboardSidebar,
        refresh,
        relativeDaysAgo,
        relativeHoursAgo,
        relativeMinutesAgo,
        retry,
        save,
        showFullText,
        tryAgainInMoment,
        yourRestaurantPlaceholder,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PGeneralStrings";
    static const QList<PStringTableRow> &rows();
};
