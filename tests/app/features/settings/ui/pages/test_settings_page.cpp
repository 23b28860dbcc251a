#include "app/features/settings/ui/pages/settings_page.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/settings_group.h"
#include "app/features/settings/ui/pages/settings_list_tile.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "platform/state/state.h"

#include "settings_pages_fixture.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>

// The settings hub: its entries, their pages, and the heading by window width.
class TestSettingsPage : public QObject, private PSettingsPagesTest::Screen
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyLightTheme(); }
    void cleanup() { closeScreen(); }

    // Each row names an entry by object name and the location a click must go to.
    void entriesGoToTheirPages_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("location");
        QTest::newRow("restaurants") << "settingsRestaurantsEntry" << "/settings/restaurants";
        QTest::newRow("notifications") << "settingsNotificationsEntry" << "/settings/notifications";
        QTest::newRow("preferences") << "settingsPreferencesEntry" << "/settings/preferences";
        QTest::newRow("account") << "settingsAccountEntry" << "/settings/account";
        QTest::newRow("help") << "settingsHelpEntry" << "/settings/help";
    }

    void entriesGoToTheirPages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, location);
        SettingsPage *page = show(1200);
        auto *tile = page->findChild<PSettingsListTile *>(entry);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        // The location is replaced, not pushed.
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:") + location});
    }

    void groupsHoldTheirEntriesInOrder()
    {
        SettingsPage *page = show(1200);
        auto *workspace = page->findChild<PSettingsGroup *>(QStringLiteral("settingsWorkspaceGroup"));
        auto *app = page->findChild<PSettingsGroup *>(QStringLiteral("settingsAppGroup"));
        QCOMPARE(workspace->title(), std::optional<QString>(QStringLiteral("Workspace")));
        QCOMPARE(app->title(), std::optional<QString>(QStringLiteral("App")));
        // Collects the tile titles of a group in order, treating every entry as a list tile.
        const auto titles = [](PSettingsGroup *group) {
            QStringList result;
            for (QWidget *entry : group->entries())
                result << static_cast<PSettingsListTile *>(entry)->title();
            return result;
        };
        // Restaurants and notifications make up the workspace group; preferences, account and help
        // make up the app group.
        QCOMPARE(titles(workspace), (QStringList{"Restaurants", "Notifications"}));
        QCOMPARE(titles(app), (QStringList{"Preferences", "Account", "Help & legal"}));
        const auto *notifications = static_cast<PSettingsListTile *>(workspace->entries().at(1));
        QCOMPARE(notifications->subtitle(),
                 std::optional<QString>(QStringLiteral("Email summaries, critical alerts and thresholds")));
        QCOMPARE(notifications->iconKind(), PAppIcons::Kind::Bell);
        // The workspace group stands 16 pixels above the app group, the intro 20 above the workspace.
        QCOMPARE(app->y() - (workspace->y() + workspace->height()), 16);
        auto *intro = page->findChild<QLabel *>(QStringLiteral("settingsIntro"));
        QCOMPARE(workspace->y() - (intro->y() + intro->height()), 20);
        // The intro text is compared with the string table rather than with fixed wording, and it
        // must not be empty.
        QCOMPARE(intro->text(), PSettingsStrings::tr(PSettingsStrings::settingsIntro, page));
        QVERIFY(!intro->text().isEmpty());
    }

    // 960 pixels is the first wide width: at 959 the hub shows an app bar, and at 960 it shows its
    // own heading.
    void headingOrAppBarByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("959") << 959 << false;
        QTest::newRow("960") << 960 << true;
    }

    void headingOrAppBarByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        SettingsPage *page = show(width);
        auto *heading = page->findChild<QLabel *>(QStringLiteral("settingsHeading"));
        // qobject_cast yields null when there is no app bar, which is the expected result in the
        // wide case.
        auto *bar = qobject_cast<PBrandedAppBar *>(page->findChild<QWidget *>(QStringLiteral("brandedAppBar")));
        QCOMPARE(heading->isVisible(), wide);
        QCOMPARE(bar != nullptr, !wide);
        if (wide) {
            QCOMPARE(heading->text(), QStringLiteral("Settings"));
        } else {
            QCOMPARE(bar->title(), QStringLiteral("Settings"));
            // The narrow app bar carries the title but no back button.
            QVERIFY(!bar->backButton());
        }
        // The hub has no back control in either layout.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("settingsDesktopHeader")));
    }

    void resizingSwitchesTheHeading()
    {
        SettingsPage *page = show(1200);
        auto *heading = page->findChild<QLabel *>(QStringLiteral("settingsHeading"));
        QVERIFY(heading->isVisible());
        // Resizing the open window to 800 replaces the heading with an app bar, and resizing to
        // 1000 brings the heading back; QTRY waits for the page to react to each resize.
        m_window->resize(800, 800);
        QTRY_VERIFY(!heading->isVisible());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("brandedAppBar")));
        m_window->resize(1000, 800);
        QTRY_VERIFY(heading->isVisible());
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("brandedAppBar")));
    }

    void longSubtitlesAreCutAfterTwoLines()
    {
        // At 300 pixels the help subtitle cannot fit, so it is shown cut with a trailing "..." on
        // at most two lines, meaning no more than one line break.
        SettingsPage *page = show(300);
        auto *help = page->findChild<PSettingsListTile *>(QStringLiteral("settingsHelpEntry"));
        QTRY_VERIFY2(help->shownSubtitle().endsWith(QStringLiteral("...")),
                     qPrintable(help->shownSubtitle() + QStringLiteral(" / %1").arg(help->width())));
        QVERIFY(help->shownSubtitle().count(QLatin1Char('\n')) <= 1);
        // subtitle() keeps the full text; only the shown text is cut.
        QCOMPARE(help->subtitle(), std::optional<QString>(QStringLiteral(
                                       "Privacy, terms, legal notice, FAQ, contact, app info and licenses")));
        // With room enough the whole subtitle shows.
        m_window->resize(1400, 800);
        QTRY_COMPARE(help->shownSubtitle(), *help->subtitle());
    }

    void followsTheLanguage()
    {
        SettingsPage *page = show(1200);
        // The heading and entry titles must change as soon as the locale does, without a wait.
        PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
        const PLocalization german(PLocale(u"de", u"DE"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("settingsHeading"))->text(),
                 PSettingsStrings::tr(PSettingsStrings::settingsTitle, german));
        QCOMPARE(page->findChild<PSettingsListTile *>(QStringLiteral("settingsAccountEntry"))->title(),
                 PSettingsStrings::tr(PSettingsStrings::account, german));
        // Confirms that the German title really differs, so the comparisons above could not pass
        // on English text.
        QVERIFY(PSettingsStrings::tr(PSettingsStrings::settingsTitle, german) != QStringLiteral("Settings"));
    }

private:
    SettingsPage *show(int width)
    {
        // Builds a new hub over the shared container and navigation and shows it in the test
        // window at this width.
        return m_window.show(new SettingsPage(m_container, m_navigation), width);
    }

};

P_TEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
