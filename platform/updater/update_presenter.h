#pragma once

#include "platform/updater/update_check_result.h"

// Shows the outcome of an update check to the user.
class PUpdatePresenter
{
public:
    virtual ~PUpdatePresenter();
    // interactive: the user asked for the check, so "up to date" and failures are shown too;
    // a scheduled check shows only an available update.
    virtual void present(const PUpdateCheckResult &result, bool interactive) = 0;
};
