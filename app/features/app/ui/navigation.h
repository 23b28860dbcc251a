#pragma once

// The navigation interface lives in app/ui/navigation.h; this name stays only until the test
// support's navigation stand-in includes it from there.
#include "app/ui/navigation.h"
