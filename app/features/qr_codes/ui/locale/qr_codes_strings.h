#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the tables and QR codes area.
class PQrCodesStrings : public PTranslatableMixin<PQrCodesStrings>
{
public:
    enum class Key {
        qrCodesTitle,
        tableAutoLabelPrefix,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PQrCodesStrings";
    static const QList<PStringTableRow> &rows();
};
