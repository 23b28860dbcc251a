#pragma once

#include "app/ui/locale/translation_map.h"

#include <QString>

#include <type_traits>

// One key of a string table: its position in the table's key enumeration, its name as the text
// form shows it ("delete" for the key written delete_ in code) and its texts by locale key.
struct PStringTableRow
{
    template <typename Key>
        requires std::is_enum_v<Key>
    PStringTableRow(Key key, QString name, PTranslationMap texts)
        : index(static_cast<int>(key))
        , name(std::move(name))
        , texts(std::move(texts))
    {
    }

    int index;
    QString name;
    PTranslationMap texts;
};
