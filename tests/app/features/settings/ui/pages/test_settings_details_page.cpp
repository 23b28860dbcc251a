/*
 * Checks the settings detail pages built on PSettingsDetailsPage: their titles, which sections
 * each shows and in what order, the progress bar of a pending settings write, and how the account
 * page reads the signed-in user. A single Fixture holds the fake backend for the whole executable.
 * Each test signs in a new owner through createOwnerWith, and show() then opens a container over
 * that backend and builds the page through a PageFactory. Data rows choose the page type with
 * factory<Page>(), so one test body runs against several pages.
 */
#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/ui/pages/settings_account_page.h"
#include "app/features/settings/ui/pages/settings_content.h"
#include "app/features/settings/ui/pages/settings_debug_page.h"
#include "app/features/settings/ui/pages/settings_notifications_page.h"
#include "app/features/settings/ui/pages/settings_preferences_page.h"
#include "app/features/settings/ui/pages/settings_restaurants_page.h"
#include "app/features/settings/ui/pages/settings_desktop_header.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"

#include "settings_pages_fixture.h"
#include "support/test_main.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <functional>

using namespace PSettingsPagesTest;

namespace {

using PageFactory = std::function<PSettingsDetailsPage *(ProviderContainer &, PNavigation &)>;

// Returns a factory that builds a Page over the given container and navigation; the page is
// created with new and passed straight to the window in show().
template<typename Page>
PageFactory factory()
{
    return [](ProviderContainer &container, PNavigation &navigation) { return new Page(container, navigation); };
}

} // namespace

// Registers the factory type so that data rows can carry it as a QTest column.
Q_DECLARE_METATYPE(PageFactory)

// The detail pages: which sections each shows, in which order, the progress bar of a pending
// settings write, and the signed-in user handed to the account cards.
class TestSettingsDetailsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The slots only forward to the fixture, which resets the backend and log before each test and
    // signs out and clears the locale after it.
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }
    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    // Each row names the page, its expected title and the sections it shows in column order. The
    // debug page shows none of the known sections.
    void eachPageShowsItsSections_data()
    {
        QTest::addColumn<PageFactory>("create");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("restaurants") << factory<SettingsRestaurantsPage>() << "Restaurants"
                                     << QStringList{"settingsRestaurantsSection"};
        QTest::newRow("notifications") << factory<SettingsNotificationsPage>() << "Notifications"
                                       << QStringList{"settingsNotificationsSection"};
        QTest::newRow("preferences") << factory<SettingsPreferencesPage>() << "Preferences"
                                     << QStringList{"settingsLanguageCard", "settingsAppearanceCard"};
        QTest::newRow("account") << factory<SettingsAccountPage>() << "Account"
                                 << QStringList{"settingsCurrentAccountCard", "settingsAccountActionsCard"};
        QTest::newRow("debug") << factory<SettingsDebugPage>() << "Debug" << QStringList{};
    }

    void eachPageShowsItsSections()
    {
        QFETCH(PageFactory, create);
        QFETCH(QString, title);
        QFETCH(QStringList, sections);
        // A signed-in owner must exist before the container opens; here the owner has a single
        // restaurant.
        m_fx.createOwnerWith({"Aurora"});
        PSettingsDetailsPage *page = show(create, 1200);
        QCOMPARE(page->title(), title);
        // The desktop header, present at this width, carries the same title as the page.
        QCOMPARE(page->scaffold()->desktopHeader()->title(), title);
        QVERIFY(page->scaffold()->desktopHeader()->isVisible());

        // The sections in column order, nothing else.
        static const QStringList all{"settingsCurrentAccountCard", "settingsRestaurantsSection",
                                     "settingsNotificationsSection", "settingsLanguageCard", "settingsAppearanceCard",
                                     "settingsAccountActionsCard"};
        QStringList shown;
        int lastY = -1;
        // A known section counts as shown only if it is a direct child of the content, and its y
        // must be strictly greater than that of the previous section found. On the preferences
        // page, for example, the language card must be found first and the appearance card below
        // it.
        for (const QString &name : all) {
            QWidget *section = page->content()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
            if (!section)
                continue;
            shown << name;
            QVERIFY2(section->y() > lastY, qPrintable(name));
            lastY = section->y();
        }
        // Comparing the found list with the row also proves that no other known section is
        // present.
        QCOMPARE(shown, sections);
        // No settings write is pending, so the progress bar stays hidden.
        QVERIFY(!page->content()->mutationProgress()->isVisible());
    }

    void narrowDetailPagesCarryTheBackButtonInTheAppBar()
    {
        m_fx.createOwnerWith({});
        // At 959 pixels the page uses the narrow layout, so the back control sits in the app bar
        // rather than in a desktop header.
        PSettingsDetailsPage *page = show(factory<SettingsDebugPage>(), 959);
        QVERIFY(page->scaffold()->appBar());
        auto *back = page->scaffold()->appBar()->findChild<QToolButton *>(QStringLiteral("brandedAppBarBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        // Back records a replace to the settings hub.
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/settings")});
    }

    // The same progress bar check runs on the debug page and on the notifications page.
    void pendingSettingsWriteShowsTheProgressBar_data()
    {
        QTest::addColumn<PageFactory>("create");
        QTest::newRow("debug") << factory<SettingsDebugPage>();
        QTest::newRow("notifications") << factory<SettingsNotificationsPage>();
    }

    void pendingSettingsWriteShowsTheProgressBar()
    {
        QFETCH(PageFactory, create);
        m_fx.createOwnerWith({});
        PSettingsDetailsPage *page = show(create, 1200);
        QProgressBar *progress = page->content()->mutationProgress();
        QCOMPARE(progress->objectName(), QStringLiteral("settingsMutationProgress"));
        QVERIFY(!progress->isVisible());
        // Any shared pointer can serve as the owner token; the same token is passed again below to
        // clear the pending state.
        const PSettingsMutationOwnerToken token = std::make_shared<int>(1);
        // Marks a write as pending through the container's notifier. The bar appears only once the
        // provider change reaches the page, hence QTRY.
        m_fx.app->get().notifier(settingsMutationPendingProvider).setOwnerPending(token, true);
        QTRY_VERIFY(progress->isVisible());
        // First in the column, 12 pixels above whatever follows.
        QWidget *block = progress->parentWidget();
        QCOMPARE(block->y(), 0);
        // The block holding the bar is the bar's height plus 12 (a 4-pixel bar gives a 16-pixel
        // block), and every other visible direct child must start at or below the block's bottom.
        QCOMPARE(block->height(), progress->height() + 12);
        for (QWidget *child : page->content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != block && child->isVisible())
                QVERIFY(child->y() >= block->height());
        }
        m_fx.app->get().notifier(settingsMutationPendingProvider).setOwnerPending(token, false);
        QTRY_VERIFY(!progress->isVisible());
    }

    // Rows give the metadata name the owner signs in with and the name the card should show.
    // Surrounding spaces are trimmed, and a blank or missing name shows nothing.
    void accountCardsGetTheSignedInUser_data()
    {
        QTest::addColumn<std::optional<QString>>("metadataName");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("name") << std::optional<QString>(QStringLiteral("  Ada Lovelace ")) << "Ada Lovelace";
        QTest::newRow("blank name") << std::optional<QString>(QStringLiteral("   ")) << QString();
        QTest::newRow("no name") << std::optional<QString>() << QString();
    }

    void accountCardsGetTheSignedInUser()
    {
        QFETCH(std::optional<QString>, metadataName);
        QFETCH(QString, shownName);
        m_fx.createOwnerWith({}, std::nullopt, metadataName);
        // The e-mail is read from the backend before the page exists, as the value the card must
        // show.
        const QString email = m_fx.backend->currentEmail().value_or(QString());
        PSettingsDetailsPage *page = show(factory<SettingsAccountPage>(), 1200);
        auto *name = findRequired<QLabel>(page, "settingsAccountName");
        auto *account = findRequired<QLabel>(page, "settingsAccountEmail");
        QVERIFY(name && account);
        QCOMPARE(account->text(), email);
        // The name label is hidden whenever there is no name to show.
        QCOMPARE(name->isVisible(), !shownName.isEmpty());
        QCOMPARE(name->text(), shownName);
        // The e-mail actions are there for a user with an address.
        QVERIFY(findRequired<QWidget>(page, "settingsChangeEmailButton")->isEnabled());
    }

    void followsTheAuthenticationState()
    {
        m_fx.createOwnerWith({}, std::nullopt, QStringLiteral("Ada"));
        PSettingsDetailsPage *page = show(factory<SettingsAccountPage>(), 1200);
        auto *account = findRequired<QLabel>(page, "settingsAccountEmail");
        auto *name = findRequired<QLabel>(page, "settingsAccountName");
        QVERIFY(name->isVisible());
        // The user leaves: the page reads the (now absent) user again on the state change.
        m_fx.backend->signOut();
        // The backend is signed out first so that, when the container's state turns
        // unauthenticated, the page's fresh read finds no user.
        m_fx.app->setAuthState(PAuthState::unauthenticated);
        // With no user, the e-mail label falls back to a fixed text, the name is hidden and the
        // change e-mail button is disabled.
        QTRY_COMPARE(account->text(), QStringLiteral("Unknown account"));
        QVERIFY(!name->isVisible());
        QVERIFY(!findRequired<QWidget>(page, "settingsChangeEmailButton")->isEnabled());
    }

    // Tests the static name reader directly. Only a string under the key "name" counts, and it is
    // trimmed. A value that is empty after trimming, a number, or a name stored under another key
    // all give no name; a value padded with spaces comes back trimmed.
    void accountDisplayName_data()
    {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("text") << QJsonObject{{"name", "Ada"}} << std::optional<QString>("Ada");
        QTest::newRow("trimmed") << QJsonObject{{"name", "  Ada  "}} << std::optional<QString>("Ada");
        QTest::newRow("blank") << QJsonObject{{"name", " \t "}} << std::optional<QString>();
        QTest::newRow("empty") << QJsonObject{{"name", ""}} << std::optional<QString>();
        QTest::newRow("number") << QJsonObject{{"name", 42}} << std::optional<QString>();
        QTest::newRow("missing") << QJsonObject{{"full_name", "Ada"}} << std::optional<QString>();
    }

    void accountDisplayName()
    {
        QFETCH(QJsonObject, metadata);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(PSettingsDetailsPage::accountDisplayName(metadata), name);
    }

    // The text form is the enum value's name after a _SettingsSection. prefix, as the two sampled
    // values show.
    void sectionTextForm()
    {
        QCOMPARE(toString(PSettingsSection::restaurants), QStringLiteral("_SettingsSection.restaurants"));
        QCOMPARE(toString(PSettingsSection::debug), QStringLiteral("_SettingsSection.debug"));
    }

private:
    PSettingsDetailsPage *show(const PageFactory &create, int width)
    {
        // Opens a fresh container over the fixture's backend in the default authenticated state,
        // builds the page over it, and shows it at the given width and 900 pixels tall.
        return m_fx.window.show(create(m_fx.open(), m_fx.navigation), width, 900);
    }

    // Holds the backend, container, window and navigation for this test object; the slots above
    // drive its lifecycle.
    PSettingsPagesTest::Fixture m_fx;
};

P_TEST_MAIN(TestSettingsDetailsPage)
#include "test_settings_details_page.moc"
