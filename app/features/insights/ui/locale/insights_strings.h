#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the AI insights area.
class PInsightsStrings : public PTranslatableMixin<PInsightsStrings>
{
public:
    enum class Key {
        aiInsightsTitle,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PInsightsStrings";
    static const QList<PStringTableRow> &rows();
};
