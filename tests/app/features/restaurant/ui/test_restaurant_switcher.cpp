#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/restaurant_name_label.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/features/settings/data/settings_repository.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/tap_area.h"
#include "platform/async/async.h"
#include "platform/backend/auth_client.h"

#include "app/features/restaurant/restaurant_test_support.h"
#include "support/devserver_launcher.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace PRestaurantTest;
using namespace std::chrono_literals;

namespace {

class FailingListNotifier : public RestaurantListNotifier
{
public:
    QCoro::Task<QList<RestaurantModel>> build() override
    {
        throw PGeneralException(QStringLiteral("list load failed"));
        co_return {};
    }
};

} // namespace

// The switcher and its sheet, on screen over the local backend.
class TestRestaurantSwitcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_design.initialize(m_log.logger);
        m_design.apply(false);
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = makeDataSource(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        m_prefs = makePrefs(m_log.logger);
        m_restaurants = std::make_unique<PRestaurantRepository>(m_supabase, m_log.logger);
        m_settings = std::make_unique<PSettingsRepository>(m_supabase, m_prefs, m_log.logger, nullptr);
    }

    void init() { m_log.entries.clear(); }

    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        PLocalizationScope::clear();
    }

    void cleanupTestCase()
    {
        m_restaurants.reset();
        m_settings.reset();
        if (m_supabase)
            PTaskSettle::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    void hiddenUntilTheListHasLoaded()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")});
        QCOMPARE(list.size(), 2);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QVERIFY(switcher->isHidden()); // still loading
        QTRY_VERIFY(switcher->isVisible());
        QCOMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));
    }

    void hiddenWithoutRestaurants()
    {
        QVERIFY(!createOwnerWith({}).size());
        RestaurantSwitcher *switcher = showSwitcher(false);
        RESTAURANT_AWAIT(list, m_container->future(restaurantListProvider));
        QVERIFY(list.isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(switcher->isHidden());
        QCOMPARE(m_window->layout()->sizeHint().height(), 0);
    }

    void hiddenAfterAFailedLoad()
    {
        QCOMPARE(createOwnerWith({QStringLiteral("Aurora")}).size(), 1);
        auto overrides = baseOverrides(m_log.logger, m_supabase, m_prefs, PAuthState::authenticated);
        overrides.push_back(restaurantListProvider.overrideWith([] { return std::make_unique<FailingListNotifier>(); }));
        RestaurantSwitcher *switcher = showSwitcher(false, overrides);
        QVERIFY(PTaskSettle::settle(m_container->future(restaurantListProvider)).error);
        QCoreApplication::processEvents();
        QVERIFY(switcher->isHidden());
    }

    void severalRestaurantsShowTheSelectedOne_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }

    void severalRestaurantsShowTheSelectedOne()
    {
        QFETCH(bool, compact);
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 1);
        RestaurantSwitcher *switcher = showSwitcher(compact);
        QTRY_VERIFY(switcher->isVisible());
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        QCOMPARE(nameLabel(switcher)->text(), QStringLiteral("Harbor"));
        auto *caption = switcher->findChild<QLabel *>(QStringLiteral("restaurantSwitcherCaption"));
        QCOMPARE(caption->isVisible(), !compact);
        QCOMPARE(caption->text(), QStringLiteral("Restaurant"));
        const auto *pill = switcher->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherPill"));
        if (compact)
            QCOMPARE(pill->effectiveCornerRadius(), pill->height() / 2.0);
        else
            QCOMPARE(pill->effectiveCornerRadius(), 16.0);
        QCOMPARE(pill->background(), PColors::cardSurface(switcher));
        QCOMPARE(switcher->findChild<QLabel *>(QStringLiteral("restaurantSwitcherChevron"))->size(), QSize(18, 18));
    }

    void longNamesAreShortened()
    {
        const QString name = QStringLiteral("Ristorante ") + QString(QStringLiteral("Molto Lungo ")).repeated(12);
        createOwnerWith({name, QStringLiteral("Other")});
        RestaurantSwitcher *switcher = showSwitcher(false);
        m_window->resize(260, 200);
        QTRY_VERIFY(switcher->isVisible());
        PRestaurantNameLabel *label = nameLabel(switcher);
        QTRY_VERIFY(label->text().endsWith(QStringLiteral("…")));
        QCOMPARE(label->fullText(), name);
        QVERIFY(label->width() <= m_window->width());
    }

    void oneRestaurantWithoutNameShowsThePlaceholder_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }

    void oneRestaurantWithoutNameShowsThePlaceholder()
    {
        QFETCH(bool, compact);
        const QList<RestaurantModel> list = createOwnerWith({QString()});
        RestaurantSwitcher *switcher = showSwitcher(compact);
        QTRY_VERIFY(switcher->isVisible());
        QCOMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Your restaurant"));
        QVERIFY(!switcher->findChild<QLabel *>(QStringLiteral("restaurantSwitcherCaption"))->isVisible());

        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        const QList<PTapArea *> rows = sheetRows(sheet);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->findChild<PRestaurantNameLabel *>()->fullText(), QString());
        QVERIFY(sheet->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherSheetAdd"))->isVisible());
    }

    void sheetListsEveryRestaurantInOrder()
    {
        const QList<RestaurantModel> list =
            createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor"), QStringLiteral("Corner")}, 1);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("restaurantSwitcherSheetTitle"))->text(),
                 QStringLiteral("Restaurant"));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("restaurantSwitcherSheetAddLabel"))->text(),
                 QStringLiteral("Add restaurant"));
        const QList<PTapArea *> rows = sheetRows(sheet);
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i)->property("restaurantId").toString(), list.at(i).id());
            QCOMPARE(rows.at(i)->findChild<PRestaurantNameLabel *>()->fullText(), list.at(i).name());
            QCOMPARE(rows.at(i)->property("shown").toBool(), i == 1);
        }
        // The panel stands on the window's bottom edge.
        QCOMPARE(sheet->geometry(), m_window->rect());
        QCOMPARE(sheet->panel()->geometry().bottom(), m_window->rect().bottom());
    }

    void tappingAnotherRestaurantSelectsIt()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")});
        const QString userId = *m_supabase->currentUserId();
        RestaurantSwitcher *switcher = showSwitcher(true);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));
        // The first build wrote the fallback selection.
        QTRY_COMPARE(storedSelection(userId), std::optional<QString>(list.at(0).id()));

        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QPointer<RestaurantSwitcherSheet> guard(sheet);
        QTest::mouseClick(sheetRows(sheet).at(1), Qt::LeftButton);
        // The selection shows before the backend has it.
        QCOMPARE(m_container->read(selectedRestaurantIdProvider).value(),
                 std::optional<std::optional<QString>>(list.at(1).id()));
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        QTRY_COMPARE(storedSelection(userId), std::optional<QString>(list.at(1).id()));
    }

    void tappingTheShownRestaurantOnlyCloses()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 1);
        const QString userId = *m_supabase->currentUserId();
        RESTAURANT_AWAIT(before, m_settings->getUserSettings(userId));
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));

        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QPointer<RestaurantSwitcherSheet> guard(sheet);
        QTest::mouseClick(sheetRows(sheet).at(1), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QCoreApplication::processEvents();
        RESTAURANT_AWAIT(after, m_settings->getUserSettings(userId));
        QCOMPARE(after->updatedAt(), before->updatedAt());
        QCOMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
    }

    void escapeAndTheDimmedWindowCloseWithoutChoice()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 0);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));

        QPointer<RestaurantSwitcherSheet> sheet = openSheet(switcher);
        QTest::keyClick(sheet.data(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet);

        sheet = openSheet(switcher);
        QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!sheet);
        QCOMPARE(m_container->read(selectedRestaurantIdProvider).requireValue(), std::optional<QString>(list.at(0).id()));
        QVERIFY(!m_window->findChild<QDialog *>());
    }

    void manyRestaurantsScrollInsideACappedSheet()
    {
        QStringList names;
        for (int i = 1; i <= 14; ++i)
            names.append(QStringLiteral("Restaurant %1").arg(i));
        createOwnerWith(names);
        RestaurantSwitcher *switcher = showSwitcher(false);
        m_window->resize(800, 400);
        QTRY_VERIFY(switcher->isVisible());
        RestaurantSwitcherSheet *sheet = openSheet(switcher);
        QCOMPARE(sheetRows(sheet).size(), 14);
        QVERIFY(sheet->panel()->height() <= int(400 * 0.72));
        auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("restaurantSwitcherSheetScroll"));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The add row stays reachable below the scrolling rows.
        auto *add = sheet->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherSheetAdd"));
        QVERIFY(add->isVisible());
        QVERIFY(sheet->panel()->rect().contains(add->geometry()));

        // A larger window makes room again.
        m_window->resize(800, 1400);
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    void addRowRunsTheAddFlow()
    {
        createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 1);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
        QPointer<RestaurantSwitcherSheet> sheet = openSheet(switcher);
        QTest::mouseClick(sheet->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherSheetAdd")),
                          Qt::LeftButton);
        QTRY_VERIFY(!sheet);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = switcher->findChild<QDialog *>(QStringLiteral("addRestaurantNameDialog"))));
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("addRestaurantNameField")),
                         QStringLiteral("Corner Bistro"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addRestaurantConfirm")), Qt::LeftButton);
        // The new restaurant becomes the shown one.
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Corner Bistro"));
        QCOMPARE(m_container->read(restaurantListProvider).requireValue().size(), 3);
    }

    void followsASelectionMadeElsewhere()
    {
        const QList<RestaurantModel> list = createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")}, 0);
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Aurora"));
        PAsync::fireAndForget(m_container->notifier(selectedRestaurantIdProvider).select(list.at(1).id()));
        QTRY_COMPARE(nameLabel(switcher)->fullText(), QStringLiteral("Harbor"));
    }

    void followsTheLanguage()
    {
        createOwnerWith({QStringLiteral("Aurora"), QStringLiteral("Harbor")});
        RestaurantSwitcher *switcher = showSwitcher(false);
        QTRY_VERIFY(switcher->isVisible());
        PLocalizationScope::setLocale(PLocale(u"cs", u"CZ"));
        QCOMPARE(switcher->findChild<QLabel *>(QStringLiteral("restaurantSwitcherCaption"))->text(),
                 QStringLiteral("Restaurace"));
    }

private:
    static ProviderContainerOptions quickRetry()
    {
        ProviderContainerOptions options;
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        return options;
    }

    // Signs a new owner in with restaurants of these names (created in this order) and, when
    // given, the one at `selectedIndex` stored as the selection.
    QList<RestaurantModel> createOwnerWith(const QStringList &names, std::optional<int> selectedIndex = std::nullopt)
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("switcher"));
        if (m_server->createOwner(email, QStringLiteral("secret-123")).isEmpty())
            return {};
        if (PTaskSettle::settle(m_supabase->auth().signInWithPassword(email, QStringLiteral("secret-123"))).error)
            return {};
        QList<RestaurantModel> list;
        for (const QString &name : names) {
            const auto created = PTaskSettle::settle(m_restaurants->createRestaurant(name));
            if (created.error)
                return {};
            list.append(*created.value);
        }
        if (selectedIndex) {
            const QJsonObject fields{{"selected_restaurant_id", list.at(*selectedIndex).id()}};
            if (PTaskSettle::settle(m_settings->updateSettings(*m_supabase->currentUserId(), fields)).error)
                return {};
        }
        return list;
    }

    RestaurantSwitcher *showSwitcher(bool compact, std::vector<ProviderOverride> overrides = {})
    {
        if (overrides.empty())
            overrides = baseOverrides(m_log.logger, m_supabase, m_prefs, PAuthState::authenticated);
        m_container = std::make_unique<ProviderContainer>(overrides, quickRetry());
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *switcher = new RestaurantSwitcher(*m_container, compact, m_window.get());
        layout->addWidget(switcher);
        layout->addStretch(1);
        m_window->resize(800, 600);
        m_window->show();
        return switcher;
    }

    static PRestaurantNameLabel *nameLabel(RestaurantSwitcher *switcher)
    {
        return switcher->findChild<PRestaurantNameLabel *>(QStringLiteral("restaurantSwitcherName"));
    }

    RestaurantSwitcherSheet *openSheet(RestaurantSwitcher *switcher)
    {
        QTest::mouseClick(switcher->findChild<PTapArea *>(QStringLiteral("restaurantSwitcherPill")),
                          Qt::LeftButton);
        RestaurantSwitcherSheet *sheet = switcher->sheet();
        if (sheet)
            QCoreApplication::processEvents();
        return sheet;
    }

    static QList<PTapArea *> sheetRows(RestaurantSwitcherSheet *sheet)
    {
        return sheet->findChildren<PTapArea *>(QStringLiteral("restaurantSwitcherSheetRow"));
    }

    std::optional<QString> storedSelection(const QString &userId)
    {
        const auto row = PTaskSettle::settle(m_settings->getUserSettings(userId));
        if (row.error || !*row.value)
            return std::nullopt;
        return (*row.value)->selectedRestaurantId();
    }

    PDesign m_design;
    LogCapture m_log;
    std::unique_ptr<PDevServerLauncher> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PRestaurantRepository> m_restaurants;
    std::unique_ptr<PSettingsRepository> m_settings;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestRestaurantSwitcher)
#include "test_restaurant_switcher.moc"
