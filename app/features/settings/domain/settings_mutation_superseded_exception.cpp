/*
 * The exception's message is the fixed text.
 */
#include "app/features/settings/domain/settings_mutation_superseded_exception.h"

PSettingsMutationSupersededException::PSettingsMutationSupersededException()
    : PException(QString::fromLatin1(text))
{
}
