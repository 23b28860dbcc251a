#pragma once

// The branded app bar lives in app/ui/widgets/branded_app_bar.h; this name stays only until the
// last includes of the old place are gone.
#include "app/ui/widgets/branded_app_bar.h"
