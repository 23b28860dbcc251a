#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the dashboard area.
class PDashboardStrings : public PTranslatableMixin<PDashboardStrings>
{
public:
    enum class Key {
        dashboardTitle,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PDashboardStrings";
    static const QList<PStringTableRow> &rows();
};
