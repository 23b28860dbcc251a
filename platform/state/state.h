#pragma once

// Everything application code needs from the state container.
#include "platform/state/async_notifier.h"
#include "platform/state/async_value.h"
#include "platform/state/future_provider.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_watcher.h"
#include "platform/state/ref.h"
#include "platform/state/retry.h"
