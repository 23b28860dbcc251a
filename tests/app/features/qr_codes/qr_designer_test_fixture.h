#pragma once

// The surroundings of the designer page in its tests: the scripted design store, a signed-in
// container with restaurant "r-a" ("Aurora") current and its designs watched, and the navigation
// that shows the pushed designer as a window of its own.

#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"

#include "app/features/qr_codes/export/qr_export_test_support.h"
#include "app/features/qr_codes/qr_design_test_backend.h"
#include "app/features/qr_codes/qr_designer_test_navigation.h"
#include "support/test_container.h"
#include "support/test_log.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

namespace PQrTest {

// A test class derives from it beside QObject, opens the store in init() and closes it in cleanup().
class DesignerSurroundings
{
protected:
    void openStore()
    {
        m_backend = std::make_unique<DesignBackend>();
        m_current = std::make_shared<std::optional<RestaurantModel>>(restaurant(QStringLiteral("r-a"), QStringLiteral("Aurora")));
        m_app = std::make_unique<PTestContainer>(PTestContainerOptions{
            .authState = PAuthState::authenticated, .overrides = m_backend->overrides(m_log.logger, m_current)});
        m_subscription = std::make_unique<ProviderSubscription>(
            m_app->listen(qrCodeDesignNotifierProvider, [](const AsyncValue<PQrCodeDesignState> &) {}));
    }

    // The designer popped and gone before its container, then the store.
    void closeStore()
    {
        const QPointer<QWidget> page = m_navigation.top();
        m_navigation.pop();
        QTRY_VERIFY(!page);
        m_subscription.reset();
        m_app.reset();
        m_backend.reset();
    }

    // What the designer opens with for "Save all as PDF" of restaurant "r-a"'s `tableCount` tables.
    static PQrDesignerRequest saveAllRequest(int tableCount, const std::optional<QString> &logoUrl = std::nullopt)
    {
        PQrDesignerRequest request;
        request.restaurantId = QStringLiteral("r-a");
        request.restaurantName = QStringLiteral("Aurora");
        request.restaurantLogoUrl = logoUrl;
        request.tables = PQrExportTest::tables(tableCount);
        request.guestFeedbackBase = PQrExportTest::guestBase();
        request.title = QStringLiteral("Save all as PDF");
        request.actionLabel = QStringLiteral("Save");
        request.allowCopies = true;
        request.format = PQrExportPreviewFormat::pdf;
        return request;
    }

    PTestLog m_log;
    std::unique_ptr<DesignBackend> m_backend;
    std::shared_ptr<std::optional<RestaurantModel>> m_current;
    std::unique_ptr<PTestContainer> m_app;
    std::unique_ptr<ProviderSubscription> m_subscription;
    HostNavigation m_navigation;
};

} // namespace PQrTest
