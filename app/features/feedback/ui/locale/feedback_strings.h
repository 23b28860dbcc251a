#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the guest feedback area.
class PFeedbackStrings : public PTranslatableMixin<PFeedbackStrings>
{
public:
    enum class Key {
        categoryAtmosphere,
        categoryDrinks,
        categoryFood,
        categoryService,
        categoryValue,
        feedbackTitle,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PFeedbackStrings";
    static const QList<PStringTableRow> &rows();
};
