#pragma once

#include "app/ui/locale/locale.h"

class QObject;

// What a screen asks about its localization beyond texts.
class PLocalizationExtension
{
public:
    // The locale of PLocalization::of(context).
    static PLocale locale(const QObject *context);
};
