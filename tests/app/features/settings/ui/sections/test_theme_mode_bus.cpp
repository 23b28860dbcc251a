// What a screen reader hears of the appearance picker worked with the arrows, through the AT-SPI
// bus (a client in a process of its own, as Orca reads the application): each step, as its key
// comes and before the theme changes, as the focus on the segment the arrow reached, checked; the
// theme changes once, for the segment the arrows rest on. The whole application runs on the fake backend with its demo data, at
// /settings/preferences, 1 280 x 820.
// Runs as CTest's atspi/app/features/settings/ui/sections/test_theme_mode_bus (xcb, a bus of its own).

#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/ui/design/colors.h"
#include "app/ui/locale/locale_notifier.h"

#include "support/app_on_bus.h"
#include "support/test_main.h"

#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestThemeModeBus : public QObject, private PAtspiTest::AppOnBus
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_backend.seedDemo();
    }

    void cleanup() { closeApp(); }

    void eachArrowIsHeardAndTheThemeChangesOnce()
    {
        openApp(1280, 820);
        QVERIFY(signIn());
        m_run->setTheme(ThemeMode::Light);
        m_run->router().go(u"/settings/preferences"_s);
        PThemeModePicker *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker = visibleChild<PThemeModePicker>(m_run->window.get(), u"themeModePicker"_s)), 10000);
        QVERIFY(listen());
        QList<ThemeMode> stored;
        const ProviderSubscription changes =
            m_run->container->listen(themeModeNotifierProvider, [&stored](const ThemeMode &mode) { stored.append(mode); });

        // Keys as a person presses them, each heard before the next; the picker waits for them
        // longer than this test takes, so that only leaving it makes the theme change.
        picker->setSettleDelay(std::chrono::minutes(1));
        picker->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, u"Light"_s);
        QCOMPARE(m_reader->focus().role, u"radio button"_s);
        QVERIFY(m_reader->sync());
        const qint64 mark = m_reader->mark();
        for (const auto &[key, reached] : QList<std::pair<Qt::Key, QString>>{{Qt::Key_Right, u"Dark"_s}, {Qt::Key_Right, u"System"_s}, {Qt::Key_Left, u"Dark"_s}}) {
            QTest::keyClick(picker, key);
            QTRY_COMPARE(m_reader->focus().name, reached);
            QCOMPARE(m_reader->focus().role, u"radio button"_s);
            QTRY_VERIFY(m_reader->describe(m_reader->focus()).has(u"checked"_s));
            QVERIFY(!PColors::isDark(m_run->app));
        }
        QStringList heard;
        for (const PAtspiReader::Event &event : m_reader->events(mark, u"focus:"_s))
            heard.append(event.sourceName);
        QCOMPARE(heard, (QStringList{u"Dark"_s, u"System"_s, u"Dark"_s}));
        QCOMPARE(stored, QList<ThemeMode>());

        // Tab leaves the picker: the theme the arrows rest on shows, once.
        QTest::keyClick(m_run->window->windowHandle(), Qt::Key_Tab);
        QTRY_VERIFY(PColors::isDark(m_run->app));
        QCOMPARE(stored, QList<ThemeMode>{ThemeMode::Dark});
        // Back on the picker, the reader finds Dark checked.
        picker->setFocus(Qt::BacktabFocusReason);
        QTRY_COMPARE(m_reader->focus().name, u"Dark"_s);
        QVERIFY(m_reader->describe(m_reader->focus()).has(u"checked"_s));
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
        QCOMPARE(m_reader->qtWarnings(), QStringList());
        m_run->setTheme(ThemeMode::Light);
    }
};

P_TEST_MAIN(TestThemeModeBus)

#include "test_theme_mode_bus.moc"
