#pragma once

// Shared set-up of the add-restaurant flow tests: the fake backend with a signed-in owner, a
// container over it, a window the flow runs over, and the flow's outcome once it has ended.

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/features/restaurant/ui/add_restaurant_flow.h"

#include "support/find_required.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_wait.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

namespace PAddRestaurantFlowTest {

struct Fixture
{
    PTestLog log;
    std::optional<PTestBackend> backend;
    std::unique_ptr<PTestContainer> app;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PTestWait::Running<std::optional<RestaurantModel>>> flow;

    void initTestCase()
    {
        PTestContainer::design()->apply(false);
        backend.emplace(log.logger);
    }

    void init()
    {
        backend->fake().clearIntercepts();
        backend->fake().clearRequests();
        log.clear();
        app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = backend->supabase(), .authState = PAuthState::authenticated}, &log);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }

    void cleanup()
    {
        flow.reset();
        window.reset();
        app.reset();
    }

    void cleanupTestCase() { backend.reset(); }

    // Starts the flow over the window; returns its dialog (none when it did not open).
    QDialog *startFlow()
    {
        flow = PTestWait::start(runAddRestaurantFlow(window.get(), app->get()));
        QDialog *dialog = window->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"));
        if (dialog && !QTest::qWaitForWindowExposed(dialog))
            qWarning("the dialog was not shown");
        return dialog;
    }

    bool ended() const { return flow && flow->done(); }
    // The restaurant the flow ended with (none when it ended without one or has not ended).
    std::optional<RestaurantModel> created() const
    {
        return ended() && flow->outcome().value ? *flow->outcome().value : std::nullopt;
    }
    // Whether the flow ended by throwing (it never should).
    bool threw() const { return ended() && flow->outcome().error; }

    static QLineEdit *nameField(QDialog *dialog) { return findRequired<QLineEdit>(dialog, "addRestaurantNameField"); }
    static QPushButton *button(QDialog *dialog, const char *name) { return findRequired<QPushButton>(dialog, name); }
};

} // namespace PAddRestaurantFlowTest
