#include "app/data/app_url_repository.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/qr_codes/ui/table_dialogs.h"
#include "app/features/qr_codes/ui/table_qr_card.h"
#include "app/features/settings/ui/pages/restaurant_list_tile.h"
#include "app/providers/app_repository_providers.h"
#include "app/providers/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/error_state.h"
#include "app/utils/web_links.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/http_proxy_gate.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/link_label.h"
#include "platform/widgets/segmented_button.h"

#include "support/app_run.h"
#include "support/authenticating_proxy.h"
#include "support/fake_backend.h"
#include "support/fake_file_dialog_plugin.h"
#include "support/fake_printing_plugin.h"
#include "support/fake_url_launcher.h"
#include "support/scoped_environment.h"
#include "support/test_main.h"
#include "support/test_proxies.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How the application starts for a row.
enum class Start {
    demoOwner,  // signed in as the demo owner, Trattoria Aurora selected
    signedOut,  // nobody signed in
    newOwner,   // signed in as an owner without a restaurant (the onboarding)
};

// When the proxy refuses the owner's credentials.
enum class Refuse {
    // Right before the row's first click or key, once its control shows (the page has what it
    // needs): the control's request fails at once unless it asks again.
    beforeInput,
    // Before the row's work starts: the page it then opens fails its reads at once and shows it.
    beforeWork,
    // Before the application starts: its first reads fail at once.
    beforeStart,
};

const QString demoPassword = PFakeBackend::demoPassword();

} // namespace

// Behind an office proxy that refused the owner's credentials, every action the owner starts asks
// the proxy again, once: the request it sends reaches the proxy and goes through once the proxy
// takes the credentials again. Nothing automatic asks: a provider's retry, a page's reload on its
// return and the feed's next page on scrolling fail at once, and so does whatever comes after a
// click or typing that sends nothing.
//
// The application runs whole (AppRun) against the fake backend, which it reaches only through a
// loopback proxy (the environment's http_proxy) that asks for Basic credentials: a refusal is the
// proxy's, remembered by the gate as it would be in an office, and a request that asks again is one
// the proxy sees. Each row works its control as the owner does (a click, a key, a dialog's button,
// a menu's item) on a page reached from where the row starts.
class TestOwnerActions : public QObject
{
    Q_OBJECT

    // One thing the owner does that sends a request.
    struct Action
    {
        // The page, the control, and how it is worked.
        QString name;
        // Where the page is (empty: where the start leads); "{feedback}" and "{summary}" stand for
        // the newest feedback and weekly summary of the selected restaurant.
        QString location;
        // Works the control, on the row's page.
        std::function<void(TestOwnerActions &)> work;
        // The request it sends, as the proxy passes it on.
        QByteArray method;
        QString path;
        Start start = Start::demoOwner;
        int width = 1280;
        Refuse refuse = Refuse::beforeInput;
        // Rows of the backend the row needs, before the application starts.
        std::function<void(TestOwnerActions &)> prepare;
        // Leads the page to where the control is, before the proxy refuses.
        std::function<void(TestOwnerActions &)> arrive;
    };

private Q_SLOTS:
    void initTestCase()
    {
        m_ownerId = m_fake.seedDemo();
        m_trattoria = restaurantNamed(u"Trattoria Aurora"_s);
        m_harbor = restaurantNamed(u"Harbor Coffee Bar"_s);
        QVERIFY(!m_trattoria.isEmpty() && !m_harbor.isEmpty());
        m_demoSettings = m_fake.settingsRow(m_ownerId).value_or(QJsonObject());

        m_proxy = std::make_unique<PAuthenticatingProxy>(PAuthenticatingProxy::Scheme::Basic, "ana", "secret");
        m_proxy->passTo([this](const PRecordedRequest &request) { return passOn(request); });
        // Every request of the process goes through it: the backend's name is not a loopback one.
        m_environment.emplace();
        m_proxyVariable = std::make_unique<PScopedEnvironmentVariable>(
            "http_proxy", u"http://ana:secret@127.0.0.1:%1"_s.arg(m_proxy->server().port()).toUtf8());
        m_backendUrl = QUrl(u"http://parlivo-office.test:%1"_s.arg(m_fake.url().port()));

        m_launcher = std::make_shared<PFakeUrlLauncher>();
        m_dialogs = std::make_shared<PFakeFileDialogPlugin>(); // every save panel cancelled
        m_printer = std::make_shared<PFakePrintingPlugin>();
        m_printer->confirm = false;
        PPluginRegistry &plugins = PPluginRegistry::instance();
        plugins.registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), m_launcher);
        plugins.registerPlugin(QString::fromLatin1(PFileDialogPlugin::pluginName), m_dialogs);
        plugins.registerPlugin(QString::fromLatin1(PPrintingPlugin::pluginName), m_printer);
    }

    void init()
    {
        // Each row starts with no refusal remembered.
        PHttpProxyGate::ownerAsksAgain();
        m_proxy->setAsking(PAuthenticatingProxy::Asking::untilRight);
        m_hold.reset();
        m_refuseAtInput = false;
    }

    void cleanup()
    {
        m_run.reset();
        m_proxy->server().releaseHeld();
        // What a row changed of the demo owner's: its restaurants, its settings.
        for (const QJsonObject &restaurant : m_fake.restaurants(m_ownerId)) {
            const QString id = restaurant.value(u"id"_s).toString();
            if (id != m_trattoria && id != m_harbor)
                m_fake.deleteRestaurant(id);
        }
        m_fake.writeSettings(m_ownerId, m_demoSettings);
        PHttpProxyGate::ownerAsksAgain();
    }

    void cleanupTestCase()
    {
        PPluginRegistry &plugins = PPluginRegistry::instance();
        plugins.unregisterPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName));
        plugins.unregisterPlugin(QString::fromLatin1(PFileDialogPlugin::pluginName));
        plugins.unregisterPlugin(QString::fromLatin1(PPrintingPlugin::pluginName));
        m_proxyVariable.reset();
        m_environment.reset();
    }

    void ownerActionsAskTheProxyAgain_data() { addRows(actions()); }

    // The proxy refused the owner's credentials; the owner works the control, and the request it
    // sends reaches the proxy (which takes the credentials again) and goes through.
    void ownerActionsAskTheProxyAgain()
    {
        QFETCH(int, action);
        const Action &row = actions().at(action);
        if (row.prepare)
            row.prepare(*this);
        if (row.refuse == Refuse::beforeStart)
            refuseOnce();
        if (QTest::currentTestFailed())
            return;
        open(row.start, row.width, row.location);
        if (QTest::currentTestFailed())
            return;
        if (row.arrive)
            row.arrive(*this);
        if (QTest::currentTestFailed())
            return;
        if (row.refuse == Refuse::beforeWork)
            refuseOnce();
        m_refuseAtInput = row.refuse == Refuse::beforeInput;
        if (QTest::currentTestFailed())
            return;
        row.work(*this);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!m_refuseAtInput, "the row worked no control");
        const bool reached = QTest::qWaitFor([&] { return passedSinceRefusal(row.method, row.path); }, 10000);
        QVERIFY2(reached, qPrintable(u"the proxy never saw %1 %2 after the control was worked; it saw: %3"_s.arg(
                                         QString::fromLatin1(row.method), row.path, passedSinceRefusalText())));
        // And the refusal is forgotten: the proxy takes the credentials from anyone again.
        QVERIFY(!stillRefused());
    }

    void automaticWorkLeavesTheRefusal_data() { addRows(automaticWork()); }

    // What nobody asked for (a retry, a reload, the next page, and what follows a click or typing
    // that sends nothing) leaves the refusal standing: its requests fail at once, and the proxy sees
    // none of them. (The row refuses where its work needs it.)
    void automaticWorkLeavesTheRefusal()
    {
        QFETCH(int, action);
        const Action &row = automaticWork().at(action);
        if (row.prepare)
            row.prepare(*this);
        open(row.start, row.width, row.location);
        if (QTest::currentTestFailed())
            return;
        row.work(*this);
        if (QTest::currentTestFailed())
            return;
        if (row.method.isEmpty()) {
            QVERIFY2(m_passed.size() == m_refusedAt, qPrintable(u"the proxy saw: "_s + passedSinceRefusalText()));
        } else {
            QVERIFY2(!passedSinceRefusal(row.method, row.path),
                     qPrintable(u"the proxy saw: "_s + passedSinceRefusalText()));
        }
        QVERIFY2(stillRefused(), "the refusal was forgotten");
    }

private:
    // ---- the rows

    const QList<Action> &actions();
    const QList<Action> &automaticWork();

    // A row of these five fields at the end of `list`, for the caller to set the others of.
    static Action &appendAction(QList<Action> &list, QString name, QString location,
                                std::function<void(TestOwnerActions &)> work, QByteArray method, QString path)
    {
        Action action;
        action.name = std::move(name);
        action.location = std::move(location);
        action.work = std::move(work);
        action.method = std::move(method);
        action.path = std::move(path);
        list.append(std::move(action));
        return list.last();
    }

    static void addRows(const QList<Action> &rows)
    {
        QTest::addColumn<int>("action");
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(rows.at(i).name)) << i;
    }

    // ---- the application

    // Starts the application for `start` in a window `width` wide and goes to `location`.
    void open(Start start, int width, const QString &location)
    {
        m_device = PAppRunTest::Device();
        if (start == Start::demoOwner)
            storeSession(PFakeBackend::demoEmail(), demoPassword);
        if (start == Start::newOwner) {
            const QString email = PFakeBackend::uniqueEmail(u"onboarding"_s);
            m_fake.createOwner(email, demoPassword);
            storeSession(email, demoPassword);
        }
        std::vector<ProviderOverride> overrides;
        // Links are looked up in the backend's app_urls, as start-up binds it.
        overrides.push_back(appUrlLookupProvider.overrideWith([](Ref &ref) {
            const std::shared_ptr<PAppUrlRepository> repository = ref.watch(appUrlRepositoryProvider);
            return PAppUrlLookup([repository](QString key, PLocale locale, QString fallback) {
                return repository->getUrl(std::move(key), std::move(locale), std::move(fallback));
            });
        }));
        // A newer version for this desktop: its update buttons show.
        overrides.push_back(appUpdateAvailabilityProvider.overrideWithValue(
            AppUpdateAvailability(u"linux"_s, u"1.0.0"_s, 2, AppVersionInfo(u"1.1.0"_s, 3))));
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backendUrl, m_fake.anonKey(), m_device, width, 820,
                                                      std::move(overrides));
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        const QString first = start == Start::demoOwner ? u"/"_s : start == Start::newOwner ? u"/onboarding"_s : u"/login"_s;
        QVERIFY(QTest::qWaitFor([&] { return m_run->location() == first; }, 20000));
        QString target = location;
        target.replace(u"{feedback}"_s, newestFeedback()).replace(u"{summary}"_s, newestSummary());
        if (!target.isEmpty() && target != first)
            go(target);
        else
            settle();
    }

    // Goes to `location` as a link does, and waits until the page shows still.
    void go(const QString &location)
    {
        m_run->router().go(location);
        QVERIFY2(QTest::qWaitFor([&] { return m_run->location() == location; }, 15000), qPrintable(m_run->location()));
        settle();
    }

    // Until the window shows still (PTestWindow::settled), looked at more often than QTRY does:
    // every row waits for it a few times.
    void settle() { QVERIFY(QTest::qWaitFor([this] { return PTestWindow::settled(m_run->window.get()); }, 20000)); }

    QWidget *root() const { return m_run->window.get(); }

    // The demo owner's (or another's) session, kept in the device's keychain as a sign-in leaves it.
    void storeSession(const QString &email, const QString &password)
    {
        const PFakeBackend::Reply signedIn = m_fake.call("POST", u"/auth/v1/token?grant_type=password"_s,
                                                         QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
        QCOMPARE(signedIn.status, 200);
        m_device.keychain->set(PBackendClient::sessionStorageKey(m_backendUrl),
                               QString::fromUtf8(QJsonDocument(signedIn.object()).toJson(QJsonDocument::Compact)));
    }

    // ---- the proxy

    PScriptedReply passOn(const PRecordedRequest &request)
    {
        m_passed.append({request.method, request.path});
        if (m_hold && m_hold->method == request.method && m_hold->path == request.path && m_hold->which(request)) {
            m_hold.reset();
            PScriptedReply held = PScriptedReply::json(503, R"({"message":"busy"})");
            held.holdUntilReleased = true;
            return held;
        }
        return m_fake.answer(request);
    }

    // The proxy refuses the owner's credentials once: from now on every request through it with
    // them fails at once, without reaching it, until the owner asks again. (The proxy itself takes
    // them again.)
    void refuseOnce()
    {
        m_proxy->setAsking(PAuthenticatingProxy::Asking::afterEveryAnswer);
        const std::exception_ptr failure = probe();
        m_proxy->setAsking(PAuthenticatingProxy::Asking::untilRight);
        QVERIFY2(PErrors::as<PHttpProxyRefusedException>(failure), PTestWait::describe(failure).constData());
        m_refusedAt = m_passed.size();
    }

    // Whether the refusal still stands: a request of a client of the test's own with the owner's
    // credentials fails at once as refused, without reaching the proxy.
    bool stillRefused()
    {
        const int before = m_proxy->server().requestCount();
        const std::exception_ptr failure = probe();
        return PErrors::as<PHttpProxyRefusedException>(failure) && m_proxy->server().requestCount() == before;
    }

    std::exception_ptr probe()
    {
        PDeadlineHttpClient client(5000ms);
        PHttpRequest request;
        request.url = m_backendUrl.resolved(QUrl(u"/rest/v1/app_versions"_s));
        request.setHeader("apikey", m_fake.anonKey().toUtf8());
        const auto sent = PTestWait::settle(client.send(std::move(request)));
        return sent.error;
    }

    bool passedSinceRefusal(const QByteArray &method, const QString &path) const
    {
        for (qsizetype i = m_refusedAt; i < m_passed.size(); ++i) {
            if (m_passed.at(i).first == method && m_passed.at(i).second == path)
                return true;
        }
        return false;
    }

    QString passedSinceRefusalText() const
    {
        QStringList seen;
        for (qsizetype i = m_refusedAt; i < m_passed.size(); ++i)
            seen << QString::fromLatin1(m_passed.at(i).first) + u' ' + m_passed.at(i).second;
        return seen.isEmpty() ? u"nothing"_s : seen.join(u", "_s);
    }

    // ---- working controls

    // The shown widget of this type and name (that `which` takes): waits for it, and fails when it
    // does not come.
    template<typename T>
    T *shown(const QString &name, const std::function<bool(T *)> &which = {})
    {
        T *found = nullptr;
        const bool came = QTest::qWaitFor([&] { return (found = visibleChild<T>(root(), name, which)) != nullptr; }, 10000);
        if (!came)
            QTest::qFail(qPrintable(u"no %1 named \"%2\" shows"_s.arg(QString::fromLatin1(T::staticMetaObject.className()), name)),
                         __FILE__, __LINE__);
        return found;
    }

    // What comes right before each click or key of a row: the proxy refuses, once, when the row
    // asks for it then (Refuse::beforeInput).
    void beforeInput()
    {
        if (std::exchange(m_refuseAtInput, false))
            refuseOnce();
    }

    // Clicks the shown, enabled button of this name.
    void click(const QString &name, const std::function<bool(QAbstractButton *)> &which = {})
    {
        QAbstractButton *button = shown<QAbstractButton>(name, [&which](QAbstractButton *b) {
            return b->isEnabled() && (!which || which(b));
        });
        if (button)
            clickOn(button);
    }

    void clickOn(QWidget *widget, QPoint at = QPoint())
    {
        beforeInput();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }

    // Chooses a menu's item.
    void trigger(QAction *item)
    {
        QVERIFY(item && item->isEnabled());
        beforeInput();
        item->trigger();
    }

    // Another way in (a screen reader's action, a link of a text).
    void input(const std::function<void()> &work)
    {
        beforeInput();
        work();
    }

    // The shown dialog of this type, once it is open.
    template<typename Dialog>
    Dialog *dialog()
    {
        Dialog *found = nullptr;
        const bool came = QTest::qWaitFor(
            [&] {
                for (Dialog *candidate : root()->findChildren<Dialog *>()) {
                    if (candidate->isVisible())
                        return (found = candidate) != nullptr;
                }
                return false;
            },
            10000);
        if (!came)
            QTest::qFail(qPrintable(u"no %1 opened"_s.arg(QString::fromLatin1(Dialog::staticMetaObject.className()))),
                         __FILE__, __LINE__);
        return found;
    }

    // Confirms the confirmation that opened.
    void confirm()
    {
        if (PConfirmDialog *asked = dialog<PConfirmDialog>())
            clickOn(asked->confirmButton());
    }

    // Types into the shown field of this name, replacing what it holds.
    void type(const QString &name, const QString &text)
    {
        QLineEdit *field = shown<QLineEdit>(name);
        if (!field)
            return;
        beforeInput();
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }

    // Presses `key` on the shown widget of this name, with the keyboard on it.
    void press(const QString &name, Qt::Key key)
    {
        QWidget *target = shown<QWidget>(name, [](QWidget *w) { return w->isEnabled(); });
        if (!target)
            return;
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        beforeInput();
        QTest::keyClick(target, key);
    }

    // The Try Again of the error panel of this name, once the panel shows.
    void tryAgain(const QString &panel)
    {
        if (PErrorState *failed = shown<PErrorState>(panel))
            click(u"errorStateAction"_s, [failed](QAbstractButton *button) { return failed->isAncestorOf(button); });
    }

    // The error panel of this name shows the proxy's refusal.
    void shownRefusal(const QString &panel)
    {
        PErrorState *failed = shown<PErrorState>(panel);
        QVERIFY(failed);
        QTRY_COMPARE(failed->message(), u"Authentication failed. Please try again."_s);
    }

    // Opens the feed's filters, unless they are open.
    void openFilters()
    {
        if (!visibleChild<QWidget>(root(), u"feedbackFilterPanelContent"_s))
            click(u"feedbackFiltersToggle"_s);
        shown<QWidget>(u"feedbackFilterPanelContent"_s);
    }

    // A chip of the feed's filter section (its object name) that is not the chosen one.
    void clickFilter(const QString &section)
    {
        openFilters();
        QWidget *box = shown<QWidget>(section);
        if (!box)
            return;
        PChip *chip = nullptr;
        QTRY_VERIFY((chip = visibleChild<PChip>(box, u"feedbackFilterChip"_s, [](PChip *c) { return !c->isChecked(); })));
        clickOn(chip);
    }

    // The QR codes page's card of the table with this label, scrolled into view (the page makes
    // cards only for the tables in view).
    PTableQrCard *card(const QString &label)
    {
        const auto holds = [&label](PTableQrCard *c) { return c->table() && c->table()->label() == label; };
        QScrollArea *scroll = shown<QScrollArea>(u"qrScrollArea"_s);
        if (!scroll)
            return nullptr;
        PTableQrCard *found = nullptr;
        const bool came = QTest::qWaitFor(
            [&] {
                if ((found = visibleChild<PTableQrCard>(root(), u"tableQrCard"_s, holds)))
                    return true;
                // The owner scrolls down to it (a new table comes last).
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                return false;
            },
            10000);
        if (!came)
            QTest::qFail(qPrintable(u"no card of "_s + label), __FILE__, __LINE__);
        return found;
    }

    // The settings page's tile of the restaurant with this name.
    PRestaurantListTile *restaurantTile(const QString &name)
    {
        return shown<PRestaurantListTile>(u"settingsRestaurantTile"_s,
                                          [&name](PRestaurantListTile *t) { return t->restaurant().name() == name; });
    }

    // ---- the backend

    QString restaurantNamed(const QString &name) const
    {
        for (const QJsonObject &restaurant : m_fake.restaurants(m_ownerId)) {
            if (restaurant.value(u"name"_s).toString() == name)
                return restaurant.value(u"id"_s).toString();
        }
        return {};
    }

    QString addRestaurant(const QString &name)
    {
        return m_fake.insertRestaurant(m_ownerId, name).value(u"id"_s).toString();
    }

    void addPreset(const QString &name)
    {
        FeedbackFiltersState filters;
        filters.period = FeedbackPeriodScope::last7Days;
        m_fake.insertRow(u"restaurant_feedback_filter_presets"_s,
                         {{u"restaurant_id"_s, m_trattoria}, {u"name"_s, name}, {u"filters"_s, filters.toPresetJson()}});
    }

    // A saved card design of Trattoria Aurora, a copy of its own.
    void addDesign(const QString &name)
    {
        const QList<QJsonObject> designs = m_fake.rows(u"restaurant_qr_designs"_s, u"restaurant_id"_s, m_trattoria);
        QVERIFY(!designs.isEmpty());
        QJsonObject design = designs.first().value(u"design"_s).toObject();
        design.insert(u"name"_s, name);
        m_fake.insertRow(u"restaurant_qr_designs"_s, {{u"restaurant_id"_s, m_trattoria}, {u"name"_s, name},
                                                      {u"design"_s, design}, {u"is_default"_s, false}});
    }

    // An owner of their own (whose password the row may change) asks for a reset link, as a browser
    // could, and opens it here: the application checks it and opens the page for a new password.
    void followRecoveryLink()
    {
        const QString email = PFakeBackend::uniqueEmail(u"recovering"_s);
        m_fake.createOwner(email, demoPassword);
        const PFakeBackend::Reply asked = m_fake.call("POST", u"/auth/v1/recover"_s, QJsonObject{{u"email"_s, email}});
        QCOMPARE(asked.status, 200);
        const QString tokenHash = m_fake.lastMail(email, u"recovery"_s).value(u"token_hash"_s).toString();
        QVERIFY(!tokenHash.isEmpty());
        m_run->router().go(u"/password-reset/update?token_hash=%1&type=recovery"_s.arg(tokenHash));
        shown<QWidget>(u"passwordResetNewPasswordField"_s);
        settle();
    }

    QString addTable(const QString &label)
    {
        return m_fake.insertRow(u"restaurant_tables"_s, {{u"restaurant_id"_s, m_trattoria}, {u"label"_s, label}})
            .value(u"id"_s)
            .toString();
    }

    // The id of a feedback of Trattoria Aurora: the newest (the feed's first card, which the pane
    // beside the feed shows when the feed opens), or the one `older` after it.
    QString newestFeedback(int older = 0) const
    {
        QList<QJsonObject> rows = m_fake.rows(u"feedbacks"_s, u"restaurant_id"_s, m_trattoria);
        std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(u"created_at"_s).toString() > b.value(u"created_at"_s).toString();
        });
        return older < rows.size() ? rows.at(older).value(u"id"_s).toString() : QString();
    }

    // The id of a weekly summary of Trattoria Aurora (the newest).
    QString newestSummary() const
    {
        QList<QJsonObject> rows = m_fake.rows(u"ai_summaries"_s, u"restaurant_id"_s, m_trattoria);
        std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(u"period_start"_s).toString() > b.value(u"period_start"_s).toString();
        });
        return rows.isEmpty() ? QString() : rows.first().value(u"id"_s).toString();
    }

    PFakeBackend m_fake;
    QString m_ownerId;
    QString m_trattoria;
    QString m_harbor;
    QJsonObject m_demoSettings;
    QUrl m_backendUrl;
    std::unique_ptr<PAuthenticatingProxy> m_proxy;
    std::optional<PTestProxies::NoEnvironment> m_environment;
    std::unique_ptr<PScopedEnvironmentVariable> m_proxyVariable;
    std::shared_ptr<PFakeUrlLauncher> m_launcher;
    std::shared_ptr<PFakeFileDialogPlugin> m_dialogs;
    std::shared_ptr<PFakePrintingPlugin> m_printer;

    PAppRunTest::Device m_device;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    // What the proxy passed on, in order, and where the row's refusal came.
    QList<std::pair<QByteArray, QString>> m_passed;
    qsizetype m_refusedAt = 0;
    // The proxy refuses right before the row's next click or key.
    bool m_refuseAtInput = false;
    // A request the proxy passes on and whose answer (a 503) it holds until released.
    struct Hold
    {
        QByteArray method;
        QString path;
        std::function<bool(const PRecordedRequest &)> which;
    };
    std::optional<Hold> m_hold;
};


// ---- what the owner does, page by page

const QList<TestOwnerActions::Action> &TestOwnerActions::actions()
{
    using T = TestOwnerActions;
    static const QList<Action> rows = [] {
        QList<Action> list;
        const auto add = [&list](auto &&...fields) -> Action & {
            return appendAction(list, std::forward<decltype(fields)>(fields)...);
        };
        // Goes to `location` and presses Try Again on the error panel of this name.
        const auto tryAgainAt = [](const QString &location, const QString &panel) {
            return [location, panel](T &t) {
                t.go(location);
                t.tryAgain(panel);
            };
        };
        const QString feed = u"/rest/v1/rpc/feedback_feed_page"_s;
        const QString feedbacks = u"/rest/v1/feedbacks"_s;
        const QString settings = u"/rest/v1/user_settings"_s;
        const QString appUrls = u"/rest/v1/app_urls"_s;
        const QString designSave = u"/rest/v1/rpc/upsert_restaurant_qr_design"_s;

        // -- the dashboard
        add(u"dashboard: Refresh (click)"_s, u"/"_s, [](T &t) { t.click(u"dashboardRefreshButton"_s); }, "GET", feedbacks);
        add(u"dashboard: Refresh (Space)"_s, u"/"_s, [](T &t) { t.press(u"dashboardRefreshButton"_s, Qt::Key_Space); },
            "GET", feedbacks);
        add(u"dashboard: a period chip (click)"_s, u"/"_s,
            [](T &t) { t.click(u"dashboardPeriodChip"_s, [](QAbstractButton *chip) { return !chip->isChecked(); }); },
            "GET", feedbacks);
        add(u"dashboard: the restaurant's Try Again (click)"_s, u"/"_s,
            [](T &t) { t.tryAgain(u"dashboardRestaurantError"_s); }, "GET", u"/rest/v1/restaurants"_s)
            .refuse = Refuse::beforeStart;
        add(u"dashboard: the figures' Try Again, after the return to the tab (click)"_s, u"/"_s,
            [](T &t) {
                t.go(u"/feedback"_s);
                t.go(u"/"_s);
                t.tryAgain(u"dashboardError"_s);
            },
            "GET", feedbacks);
        list.last().refuse = Refuse::beforeWork;
        add(u"dashboard: the update banner's Update (click)"_s, u"/"_s,
            [](T &t) { t.click(u"dashboardUpdateBannerUpdate"_s); }, "GET", appUrls);

        // -- the feed
        add(u"feed: Refresh (click)"_s, u"/feedback"_s, [](T &t) { t.click(u"feedbackRefreshButton"_s); }, "POST", feed);
        add(u"feed: Refresh (Space)"_s, u"/feedback"_s, [](T &t) { t.press(u"feedbackRefreshButton"_s, Qt::Key_Space); },
            "POST", feed);
        add(u"feed, narrow: the app bar's Refresh (click)"_s, u"/feedback"_s,
            [](T &t) { t.click(u"feedbackAppBarRefresh"_s); }, "POST", feed)
            .width = 400;
        add(u"feed: Retry on the feed that did not load (click)"_s, QString(),
            tryAgainAt(u"/feedback"_s, u"feedbackFeedError"_s),
            "POST", feed);
        list.last().refuse = Refuse::beforeWork;
        // Refused since the start: the restaurant did not load either, and no retry of its own
        // loads it again; the Retry does, first.
        add(u"feed: Retry, the restaurant not loaded either (click)"_s, QString(),
            tryAgainAt(u"/feedback"_s, u"feedbackFeedError"_s),
            "POST", feed)
            .refuse = Refuse::beforeStart;
        for (const auto &[filter, section] : {std::pair{u"a period"_s, u"feedbackPeriodSection"_s},
                                              std::pair{u"a rating"_s, u"feedbackStarsSection"_s},
                                              std::pair{u"a table"_s, u"feedbackTableSection"_s},
                                              std::pair{u"a category"_s, u"feedbackCategorySection"_s},
                                              std::pair{u"a sentiment"_s, u"feedbackSentimentSection"_s}}) {
            add(u"feed: %1 filter's chip (click)"_s.arg(filter), u"/feedback"_s,
                [section](T &t) { t.clickFilter(section); }, "POST", feed);
        }
        add(u"feed: a saved filter's chip (click)"_s, u"/feedback"_s,
            [](T &t) {
                t.openFilters();
                t.click(u"feedbackSavedFilterChip"_s);
            },
            "POST", feed)
            .prepare = [](T &t) { t.addPreset(u"Weekend"_s); };
        add(u"feed: Save filter (its dialog's Save)"_s, u"/feedback"_s,
            [](T &t) {
                t.openFilters();
                t.click(u"feedbackSaveFilterButton"_s);
                t.click(u"feedbackFilterNameSave"_s);
            },
            "POST", u"/rest/v1/restaurant_feedback_filter_presets"_s);
        add(u"feed: a saved filter's delete button (its confirmation)"_s, u"/feedback"_s,
            [](T &t) {
                t.openFilters();
                PInputChip *chip = t.shown<PInputChip>(u"feedbackSavedFilterChip"_s);
                QVERIFY(chip);
                t.clickOn(chip->deleteButton());
                t.confirm();
            },
            "DELETE", u"/rest/v1/restaurant_feedback_filter_presets"_s)
            .prepare = [](T &t) { t.addPreset(u"Lunch"_s); };

        // -- a feedback
        add(u"feed's pane: Delete (its confirmation)"_s, u"/feedback?id={feedback}"_s,
            [](T &t) {
                t.click(u"feedbackDetailDelete"_s);
                t.confirm();
            },
            "DELETE", feedbacks);
        add(u"feedback page, narrow: Delete (its confirmation)"_s, u"/feedback/{feedback}"_s,
            [](T &t) {
                t.click(u"feedbackDetailPageDelete"_s);
                t.confirm();
            },
            "DELETE", feedbacks)
            .width = 400;
        add(u"feed's pane: Try Again (click)"_s, u"/feedback"_s,
            [](T &t) {
                // Another card than the first, which the pane showed when the feed opened.
                t.go(u"/feedback?id="_s + t.newestFeedback(1));
                t.tryAgain(u"feedbackDetailError"_s);
            },
            "GET", feedbacks);
        list.last().refuse = Refuse::beforeWork;
        add(u"feedback page, narrow: Try Again (click)"_s, QString(),
            [](T &t) {
                t.go(u"/feedback/"_s + t.newestFeedback());
                t.tryAgain(u"feedbackDetailPageError"_s);
            },
            "GET", feedbacks)
            .width = 400;
        list.last().refuse = Refuse::beforeWork;

        // -- the QR codes
        const QString tables = u"/rest/v1/restaurant_tables"_s;
        const auto addTableWith = [](const QString &button) {
            return [button](T &t) {
                t.click(button);
                if (PTableDialog *asked = t.dialog<PTableDialog>())
                    t.clickOn(asked->confirmButton());
            };
        };
        add(u"QR codes: Add table (its dialog's Add)"_s, u"/qr-codes"_s, addTableWith(u"qrAddTableButton"_s), "POST", tables);
        add(u"QR codes, narrow: the app bar's Add (its dialog's Add)"_s, u"/qr-codes"_s, addTableWith(u"qrAppBarAdd"_s),
            "POST", tables)
            .width = 400;
        add(u"QR codes, narrow: the floating Add (its dialog's Add)"_s, u"/qr-codes"_s,
            addTableWith(u"qrFloatingAddButton"_s), "POST", tables)
            .width = 400;
        const auto addTablesWith = [](const QString &button) {
            return [button](T &t) {
                t.click(button);
                PTableDialog *asked = t.dialog<PTableDialog>();
                QVERIFY(asked);
                asked->field()->setText(u"2"_s);
                t.clickOn(asked->confirmButton());
            };
        };
        const QString bulk = u"/rest/v1/rpc/create_restaurant_tables_bulk"_s;
        add(u"QR codes: Add multiple (its dialog's Create)"_s, u"/qr-codes"_s, addTablesWith(u"qrAddMultipleButton"_s),
            "POST", bulk);
        add(u"QR codes, narrow: the app bar's Add multiple (its dialog's Create)"_s, u"/qr-codes"_s,
            addTablesWith(u"qrAppBarBulkAdd"_s), "POST", bulk)
            .width = 400;
        add(u"QR codes: a card's Rename (its menu, its dialog's Save)"_s, u"/qr-codes"_s,
            [](T &t) {
                PTableQrCard *table = t.card(u"Patio 9"_s);
                QVERIFY(table);
                t.trigger(table->action(PQrTableAction::rename));
                PTableDialog *asked = t.dialog<PTableDialog>();
                QVERIFY(asked);
                asked->field()->setText(u"Patio 10"_s);
                t.clickOn(asked->confirmButton());
            },
            "PATCH", tables)
            .prepare = [](T &t) { t.addTable(u"Patio 9"_s); };
        add(u"QR codes: a card's Delete (its confirmation)"_s, u"/qr-codes"_s,
            [](T &t) {
                PTableQrCard *table = t.card(u"Patio 8"_s);
                QVERIFY(table);
                t.clickOn(table->deleteButton());
                t.confirm();
            },
            "DELETE", tables)
            .prepare = [](T &t) { t.addTable(u"Patio 8"_s); };
        add(u"QR codes: Try Again (click)"_s, QString(),
            tryAgainAt(u"/qr-codes"_s, u"qrErrorState"_s),
            "GET", tables);
        list.last().refuse = Refuse::beforeWork;
        add(u"QR codes: Try Again, the restaurant not loaded either (click)"_s, QString(),
            tryAgainAt(u"/qr-codes"_s, u"qrErrorState"_s),
            "GET", tables)
            .refuse = Refuse::beforeStart;
        for (const auto &[name, action] : {std::pair{u"Print"_s, PQrTableAction::print},
                                           std::pair{u"Save as PDF"_s, PQrTableAction::savePdf},
                                           std::pair{u"Save as image"_s, PQrTableAction::saveImage}}) {
            add(u"QR codes: a card's %1 (its menu, the designer's button)"_s.arg(name), u"/qr-codes"_s,
                [action](T &t) {
                    PTableQrCard *table = t.card(u"Table 1"_s);
                    QVERIFY(table);
                    t.trigger(table->action(action));
                    t.click(u"qrDesignerSubmit"_s);
                },
                "POST", designSave);
        }
        for (int entry = 0; entry < 3; ++entry) {
            add(u"QR codes: Export all's item %1 (its menu, the designer's button)"_s.arg(entry + 1), u"/qr-codes"_s,
                [entry](T &t) {
                    QMenu *menu = t.root()->findChild<QMenu *>(u"qrExportAllMenu"_s);
                    QVERIFY(menu && menu->actions().size() >= 3);
                    t.trigger(menu->actions().at(entry));
                    t.click(u"qrDesignerSubmit"_s);
                },
                "POST", designSave);
        }
        const auto designer = [](T &t) {
            PTableQrCard *table = t.card(u"Table 1"_s);
            QVERIFY(table);
            t.trigger(table->action(PQrTableAction::print));
            t.shown<QWidget>(u"qrDesignerPage"_s);
            t.settle();
        };
        add(u"designer: Save design (its dialog's Save)"_s, u"/qr-codes"_s,
            [](T &t) {
                t.click(u"qrDesignerSaveDesign"_s);
                t.click(u"qrDesignNameSave"_s);
            },
            "POST", designSave)
            .arrive = designer;
        add(u"designer: a saved design's delete button (its confirmation)"_s, u"/qr-codes"_s,
            [](T &t) {
                PInputChip *chip = t.shown<PInputChip>(QString(), [](PInputChip *c) {
                    return c->objectName().startsWith(u"qrDesignerSavedDesign-"_s) && c->text().contains(u"Spare cards"_s);
                });
                QVERIFY(chip);
                t.clickOn(chip->deleteButton());
                t.confirm();
            },
            "POST", u"/rest/v1/rpc/delete_restaurant_qr_design"_s)
            .arrive = designer;
        list.last().prepare = [](T &t) { t.addDesign(u"Spare cards"_s); };

        // -- the AI insights
        const QString summaries = u"/rest/v1/ai_summaries"_s;
        add(u"AI insights: Generate (click)"_s, u"/insights"_s, [](T &t) { t.click(u"insightsGenerateButton"_s); }, "POST",
            u"/functions/v1/summary-generate-weekly-trigger"_s);
        add(u"AI insights' pane: Delete (its confirmation)"_s, u"/insights/{summary}"_s,
            [](T &t) {
                t.click(u"summaryDelete"_s);
                t.confirm();
            },
            "DELETE", summaries);
        add(u"summary page, narrow: Delete (its confirmation)"_s, u"/insights/{summary}"_s,
            [](T &t) {
                t.click(u"summaryDetailDelete"_s);
                t.confirm();
            },
            "DELETE", summaries)
            .width = 400;
        // The settings, which the summaries wait for, load only now: they fail too.
        add(u"AI insights: Try Again on the list, the settings not loaded either (click)"_s, QString(),
            tryAgainAt(u"/insights"_s, u"insightsError"_s),
            "GET", summaries);
        list.last().refuse = Refuse::beforeWork;
        add(u"AI insights: Try Again on the list, the restaurant not loaded either (click)"_s, QString(),
            tryAgainAt(u"/insights"_s, u"insightsError"_s),
            "GET", summaries)
            .refuse = Refuse::beforeStart;
        add(u"summary page, narrow: Try Again (click)"_s, QString(),
            [](T &t) {
                t.go(u"/insights/"_s + t.newestSummary());
                t.tryAgain(u"insightsError"_s);
            },
            "GET", summaries)
            .width = 400;
        list.last().refuse = Refuse::beforeWork;
        add(u"summary page, narrow: Try Again, the restaurant not loaded either (click)"_s, QString(),
            [](T &t) {
                t.go(u"/insights/"_s + t.newestSummary());
                t.tryAgain(u"insightsError"_s);
            },
            "GET", summaries)
            .refuse = Refuse::beforeStart;
        list.last().width = 400;

        // -- the restaurant switcher
        const QString restaurants = u"/rest/v1/restaurants"_s;
        add(u"sidebar: the restaurant switcher's other restaurant (click)"_s, u"/"_s,
            [](T &t) {
                t.click(u"restaurantSwitcherPill"_s);
                t.click(u"restaurantSwitcherSheetRow"_s, [](QAbstractButton *row) {
                    const auto *name = row->findChild<QLabel *>(u"restaurantSwitcherSheetRowName"_s);
                    return name && name->text() == u"Harbor Coffee Bar"_s;
                });
            },
            "POST", settings);
        add(u"app bar, narrow: the restaurant switcher's other restaurant (click)"_s, u"/"_s,
            [](T &t) {
                t.click(u"restaurantSwitcherPill"_s);
                t.click(u"restaurantSwitcherSheetRow"_s, [](QAbstractButton *row) {
                    const auto *name = row->findChild<QLabel *>(u"restaurantSwitcherSheetRowName"_s);
                    return name && name->text() == u"Harbor Coffee Bar"_s;
                });
            },
            "POST", settings)
            .width = 400;
        add(u"sidebar: the restaurant switcher's Add restaurant (its dialog's Create)"_s, u"/"_s,
            [](T &t) {
                t.click(u"restaurantSwitcherPill"_s);
                t.click(u"restaurantSwitcherSheetAdd"_s);
                t.type(u"addRestaurantNameField"_s, u"Osteria Nuova"_s);
                t.click(u"addRestaurantConfirm"_s);
            },
            "POST", restaurants);

        // -- the settings
        add(u"preferences: Language (its dialog's choice)"_s, u"/settings/preferences"_s,
            [](T &t) {
                t.click(u"settingsLanguageButton"_s);
                t.click(u"languageOption_de-DE"_s);
            },
            "POST", settings);
        for (const auto &[name, toggle] : {std::pair{u"the newsletter's"_s, u"newsletterSwitch"_s},
                                           std::pair{u"the weekly summary's"_s, u"weeklySummarySwitch"_s},
                                           std::pair{u"the critical alerts'"_s, u"criticalAlertsSwitch"_s}}) {
            add(u"notifications: %1 switch (click)"_s.arg(name), u"/settings/notifications"_s,
                [toggle](T &t) { t.click(toggle); }, "POST", settings);
        }
        add(u"notifications: the newsletter's switch (Space)"_s, u"/settings/notifications"_s,
            [](T &t) { t.press(u"newsletterSwitch"_s, Qt::Key_Space); }, "POST", settings);
        add(u"notifications: the weekly summary's schedule (its dialog's Save)"_s, u"/settings/notifications"_s,
            [](T &t) {
                t.click(u"weeklySummaryScheduleRow"_s);
                QComboBox *weekday = t.shown<QComboBox>(u"weeklySummaryWeekdayField"_s);
                QVERIFY(weekday);
                t.input([weekday] { weekday->setCurrentIndex((weekday->currentIndex() + 1) % weekday->count()); });
                t.click(u"weeklySummaryScheduleSave"_s);
            },
            "POST", settings);
        add(u"notifications: the alert's threshold (its dialog's choice)"_s, u"/settings/notifications"_s,
            [](T &t) {
                t.click(u"criticalThresholdRow"_s);
                t.click(QString(), [](QAbstractButton *option) {
                    return option->objectName().startsWith(u"criticalThresholdOption"_s) && !option->isChecked();
                });
            },
            "POST", settings);
        add(u"restaurants: a restaurant's rename (its dialog's Save)"_s, u"/settings/restaurants"_s,
            [](T &t) {
                PRestaurantListTile *tile = t.restaurantTile(u"Osteria Prova"_s);
                QVERIFY(tile);
                t.clickOn(tile->renameButton());
                t.type(u"settingsEditRestaurantNameField"_s, u"Osteria Seconda"_s);
                t.click(u"settingsEditRestaurantNameSave"_s);
            },
            "PATCH", restaurants)
            .prepare = [](T &t) { t.addRestaurant(u"Osteria Prova"_s); };
        add(u"restaurants: a restaurant's delete button (its confirmation)"_s, u"/settings/restaurants"_s,
            [](T &t) {
                PRestaurantListTile *tile = t.restaurantTile(u"Osteria Terza"_s);
                QVERIFY(tile);
                t.clickOn(tile->deleteButton());
                t.confirm();
            },
            "POST", u"/rest/v1/rpc/delete_restaurant_with_billing_reconcile"_s)
            .prepare = [](T &t) { t.addRestaurant(u"Osteria Terza"_s); };
        add(u"restaurants: another restaurant's tile (click)"_s, u"/settings/restaurants"_s,
            [](T &t) {
                PRestaurantListTile *tile = t.restaurantTile(u"Harbor Coffee Bar"_s);
                QVERIFY(tile);
                t.clickOn(tile);
            },
            "POST", settings);
        add(u"restaurants: Add restaurant (its dialog's Create)"_s, u"/settings/restaurants"_s,
            [](T &t) {
                t.click(u"settingsAddRestaurantButton"_s);
                t.type(u"addRestaurantNameField"_s, u"Osteria Nuova"_s);
                t.click(u"addRestaurantConfirm"_s);
            },
            "POST", restaurants);
        add(u"account: Change e-mail address (its confirmation)"_s, u"/settings/account"_s,
            [](T &t) {
                t.click(u"settingsChangeEmailButton"_s);
                t.confirm();
            },
            "POST", u"/functions/v1/account-request-email-change"_s);
        add(u"account: Change password (its confirmation)"_s, u"/settings/account"_s,
            [](T &t) {
                t.click(u"settingsChangePasswordButton"_s);
                t.confirm();
            },
            "POST", u"/auth/v1/recover"_s);
        add(u"account: Sign out (click)"_s, u"/settings/account"_s, [](T &t) { t.click(u"settingsLogoutButton"_s); }, "POST",
            u"/auth/v1/logout"_s);
        add(u"account: Delete account (its confirmation)"_s, u"/settings/account"_s,
            [](T &t) {
                t.click(u"settingsDeleteAccountButton"_s);
                t.confirm();
            },
            "POST", u"/functions/v1/account-request-account-deletion"_s);
        add(u"app info: Update (click)"_s, u"/settings/help/app-info"_s, [](T &t) { t.click(u"settingsUpdateButton"_s); },
            "GET", appUrls);
        // Their addresses are looked up in the backend.
        for (const auto &[name, link] : {std::pair{u"Privacy policy"_s, u"settingsHelpPrivacy"_s},
                                         std::pair{u"Terms and conditions"_s, u"settingsHelpTerms"_s},
                                         std::pair{u"Imprint"_s, u"settingsHelpImprint"_s},
                                         std::pair{u"FAQ"_s, u"settingsHelpFaq"_s},
                                         std::pair{u"Contact"_s, u"settingsHelpContact"_s}}) {
            add(u"help & legal: %1 (click)"_s.arg(name), u"/settings/help"_s, [link](T &t) { t.click(link); }, "GET", appUrls);
        }

        // -- the pages of the account's mailed links
        add(u"e-mail change link: Save (click)"_s, u"/email-change?token=link-token"_s,
            [](T &t) {
                t.type(u"emailChangeNewEmailField"_s, u"new-address@parlivo.test"_s);
                t.click(u"emailChangeSubmitButton"_s);
            },
            "POST", u"/functions/v1/account-verify-email-change"_s);
        add(u"account deletion link: Delete account (click)"_s, u"/verify-delete-account?token=link-token"_s,
            [](T &t) { t.click(u"deleteAccountButton"_s); }, "POST", u"/functions/v1/account-complete-account-deletion"_s);

        // -- signing in, up, and the password
        const auto signingIn = [](T &t) {
            t.type(u"loginEmailField"_s, PFakeBackend::demoEmail());
            t.type(u"loginPasswordField"_s, demoPassword);
        };
        add(u"sign-in: Sign in (click)"_s, u"/login"_s,
            [signingIn](T &t) {
                signingIn(t);
                t.click(u"loginSubmitButton"_s);
            },
            "POST", u"/auth/v1/token"_s)
            .start = Start::signedOut;
        add(u"sign-in: Enter in the password field"_s, u"/login"_s,
            [signingIn](T &t) {
                signingIn(t);
                t.press(u"loginPasswordField"_s, Qt::Key_Return);
            },
            "POST", u"/auth/v1/token"_s)
            .start = Start::signedOut;
        add(u"registration: Create account (click)"_s, u"/register"_s,
            [](T &t) {
                t.type(u"registerNameField"_s, u"Ana Rossi"_s);
                t.type(u"registerEmailField"_s, PFakeBackend::uniqueEmail(u"registration"_s));
                t.type(u"registerPasswordField"_s, u"Secret-pass-1"_s);
                t.type(u"registerConfirmPasswordField"_s, u"Secret-pass-1"_s);
                t.click(u"registerTermsCheckbox"_s);
                t.click(u"registerSubmitButton"_s);
            },
            "POST", u"/auth/v1/signup"_s)
            .start = Start::signedOut;
        add(u"registration: the terms' link (a screen reader's press)"_s, u"/register"_s,
            [](T &t) {
                PLinkLabel *legal = t.shown<PLinkLabel>(u"registerLegalText"_s);
                QVERIFY(legal);
                t.input([legal] {
                    QAccessible::queryAccessibleInterface(legal)->child(0)->actionInterface()->doAction(
                        QAccessibleActionInterface::pressAction());
                });
            },
            "GET", appUrls)
            .start = Start::signedOut;
        add(u"registration: the privacy policy's link (click)"_s, u"/register"_s,
            [](T &t) {
                PLinkLabel *legal = t.shown<PLinkLabel>(u"registerLegalText"_s);
                QVERIFY(legal);
                t.input([legal] { legal->openLink(1); });
            },
            "GET", appUrls)
            .start = Start::signedOut;
        add(u"password reset: Send link (click)"_s, u"/password-reset"_s,
            [](T &t) {
                t.type(u"passwordResetEmailField"_s, PFakeBackend::demoEmail());
                t.click(u"passwordResetSendButton"_s);
            },
            "POST", u"/auth/v1/recover"_s)
            .start = Start::signedOut;
        add(u"password reset link: Retry (click)"_s, u"/password-reset/update?token_hash=not-issued&type=recovery"_s,
            [](T &t) { t.click(u"passwordResetRetryButton"_s); }, "POST", u"/auth/v1/verify"_s)
            .start = Start::signedOut;
        const auto recovering = [](T &t) { t.followRecoveryLink(); };
        add(u"new password: Save (click)"_s, QString(),
            [](T &t) {
                t.type(u"passwordResetNewPasswordField"_s, u"Another-pass-2"_s);
                t.type(u"passwordResetConfirmPasswordField"_s, u"Another-pass-2"_s);
                t.click(u"passwordResetUpdateButton"_s);
            },
            "PUT", u"/auth/v1/user"_s)
            .arrive = recovering;
        list.last().start = Start::signedOut;
        add(u"new password: Back (click)"_s, QString(), [](T &t) { t.click(u"authBackButton"_s); }, "POST",
            u"/auth/v1/logout"_s)
            .arrive = recovering;
        list.last().start = Start::signedOut;
        add(u"e-mail confirmation: Resend (click)"_s, u"/verify-email?email=waiting%40parlivo.test"_s,
            [](T &t) { t.click(u"emailVerificationResendButton"_s); }, "POST", u"/auth/v1/resend"_s)
            .start = Start::signedOut;

        // -- the onboarding
        add(u"onboarding: Go to dashboard (click)"_s, QString(), [](T &t) { t.click(u"onboardingGoToDashboard"_s); }, "POST",
            restaurants)
            .arrive = [](T &t) {
            t.type(u"onboardingNameField"_s, u"Osteria Nuova"_s);
            t.click(u"onboardingNameContinue"_s);
            t.click(u"onboardingTablesSkip"_s);
            t.shown<QWidget>(u"onboardingGoToDashboard"_s);
            t.settle();
        };
        list.last().start = Start::newOwner;
        return list;
    }();
    return rows;
}

// ---- what nobody asked for

const QList<TestOwnerActions::Action> &TestOwnerActions::automaticWork()
{
    using T = TestOwnerActions;
    static const QList<Action> rows = [] {
        QList<Action> list;
        const auto add = [&list](auto &&...fields) -> Action & {
            return appendAction(list, std::forward<decltype(fields)>(fields)...);
        };
        const QString feedbacks = u"/rest/v1/feedbacks"_s;

        // The figures' read fails with a 503 the proxy holds back until it refused; the container's
        // retry of the read then fails at once, and the dashboard says so.
        add(u"dashboard: the container's retry of the figures"_s, u"/"_s,
            [feedbacks](T &t) {
                t.m_hold = Hold{"GET", feedbacks, [](const PRecordedRequest &request) {
                                    // The figures, not the trend's or the newest feedback's read.
                                    return request.query.queryItemValue(u"select"_s, QUrl::FullyDecoded).contains(u"comment"_s)
                                           && !request.query.queryItemValue(u"order"_s).contains(u"created_at.desc"_s);
                                }};
                t.click(u"dashboardRefreshButton"_s);
                QTRY_COMPARE_WITH_TIMEOUT(t.m_proxy->server().heldReplies(), 1, 10000);
                t.refuseOnce();
                t.m_proxy->server().releaseHeld();
                t.shownRefusal(u"dashboardError"_s);
            },
            "GET", feedbacks);
        add(u"dashboard: the figures asked again on the return to the tab"_s, u"/"_s,
            [](T &t) {
                t.go(u"/feedback"_s);
                t.refuseOnce();
                t.go(u"/"_s);
                t.shownRefusal(u"dashboardError"_s);
            },
            "GET", feedbacks);
        add(u"feed: the next page, scrolled to the end"_s, u"/feedback"_s,
            [](T &t) {
                t.refuseOnce();
                auto *view = t.shown<PFeedbackFeedView>(u"feedbackFeedList"_s);
                QVERIFY(view);
                int asked = 0;
                const int sink = t.m_run->logger->addSink([&asked](const ParlivoLogger::Entry &entry) {
                    if (entry.message.startsWith(u"PFeedbackRepository.getFeedbacks: restaurantId"_s))
                        ++asked;
                });
                // Scrolled once the cards are laid out: before, the list has no length to scroll (on a
                // slow machine the range came after the scroll, which stayed at the top).
                QTRY_VERIFY_WITH_TIMEOUT(view->verticalScrollBar()->maximum() > 0, 10000);
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                // The next page was asked for, and its request failed at once.
                QTRY_VERIFY_WITH_TIMEOUT(asked > 0 && !t.m_run->container->notifier(feedbackNotifierProvider).isLoadingMore(),
                                         10000);
                t.m_run->logger->removeSink(sink);
            },
            "POST", u"/rest/v1/rpc/feedback_feed_page"_s);
        add(u"feed: the chosen period chip again (click), which sends nothing"_s, u"/feedback"_s,
            [](T &t) {
                t.openFilters();
                QWidget *section = t.shown<QWidget>(u"feedbackPeriodSection"_s);
                QVERIFY(section);
                PChip *chosen = visibleChild<PChip>(section, u"feedbackFilterChip"_s, [](PChip *c) { return c->isChecked(); });
                QVERIFY(chosen);
                t.refuseOnce();
                t.clickOn(chosen);
                t.settle();
                QVERIFY(chosen->isChecked());
            },
            QByteArray(), QString());
        add(u"preferences: the theme (click), which sends nothing"_s, u"/settings/preferences"_s,
            [](T &t) {
                t.refuseOnce();
                auto *picker = t.shown<PSegmentedButton>(u"themeModePicker"_s);
                QVERIFY(picker);
                t.clickOn(picker, picker->segmentRect(2).center());
                QTRY_VERIFY(PColors::isDark(t.m_run->app));
            },
            QByteArray(), QString());
        add(u"sign-in: typing the address, which sends nothing"_s, u"/login"_s,
            [](T &t) {
                t.refuseOnce();
                t.type(u"loginEmailField"_s, PFakeBackend::demoEmail());
            },
            QByteArray(), QString())
            .start = Start::signedOut;
        add(u"onboarding: Continue, which sends nothing"_s, QString(),
            [](T &t) {
                t.refuseOnce();
                t.type(u"onboardingNameField"_s, u"Osteria Nuova"_s);
                t.click(u"onboardingNameContinue"_s);
                t.shown<QWidget>(u"onboardingTablesContinue"_s);
            },
            QByteArray(), QString())
            .start = Start::newOwner;
        return list;
    }();
    return rows;
}

P_TEST_MAIN(TestOwnerActions)
#include "test_owner_actions.moc"
