#pragma once

// The whole application for end-to-end tests now lives in the test harness.
#include "tests/support/app_run.h"
