#pragma once

// Shared set-up of the tables and QR card tests against a backend: a data source over a running
// server, the container overrides the restaurant chain needs (with the authentication state set by
// hand), and a capture of the log.

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "app/providers/core_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include "support/backend_test_names.h"
#include "support/fake_plugins.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

namespace PQrTest {

using namespace PBackendTestNames;

// The labels of the tables, in order.
inline QStringList labelsOf(const QList<TableModel> &tables)
{
    QStringList labels;
    for (const TableModel &table : tables)
        labels.append(table.label());
    return labels;
}

} // namespace PQrTest

// Runs the task to its end and fails the test when it failed; `var` receives the value.
#define QR_AWAIT(var, task) P_AWAIT(var, task)
#define QR_AWAIT_DONE(task) P_AWAIT_DONE(task)
