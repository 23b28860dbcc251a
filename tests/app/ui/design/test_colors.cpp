/*
 * Tests PColors against the themes PDesign applies, using a table of member function pointers with
 * their light and dark values. m_design is initialized once in initTestCase, and each test applies
 * light or dark before reading colours for a widget. The palette test must run first, before any
 * theme is applied, because it reads the system appearance from the application's palette. cleanup
 * clears the system-dark override so it does not carry into later tests.
 */
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "support/test_main.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

using Member = QColor (*)(const QWidget *);

} // namespace

// Lets a plain function pointer to a PColors member be a column of test data.
Q_DECLARE_METATYPE(Member)

class TestColors : public QObject
{
    Q_OBJECT

private slots:
    // One PDesign object serves every test; tests switch themes with apply.
    void initTestCase()
    {
        m_design.initialize(std::make_shared<ParlivoLogger>(false));
    }

    void cleanup()
    {
        PDesign::setSystemDarkOverride({});
    }

    // Runs first, before any theme has been applied: the system's appearance is read from the
    // window colour of the application's palette.
    void systemAppearanceIsReadFromPlatformPalette()
    {
        // The original palette is restored at the end, so the later tests see the starting
        // appearance.
        const QPalette original = QGuiApplication::palette();
        QVERIFY(!PDesign::systemPrefersDark());
        QPalette darkPalette = original;
        // Only the window colour changes, and that alone makes systemPrefersDark true.
        darkPalette.setColor(QPalette::Window, QColor::fromRgba(0xFF202124));
        QGuiApplication::setPalette(darkPalette);
        QVERIFY(PDesign::systemPrefersDark());
        // Nothing applied yet: PColors follows the system.
        QVERIFY(PColors::isDark(nullptr));
        QGuiApplication::setPalette(original);
        QVERIFY(!PDesign::systemPrefersDark());
    }

    void members_data()
    {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        // Each row holds a member and its expected value in the light theme and in the dark theme.
        QTest::newRow("primary") << Member(&PColors::primary) << QColor::fromRgba(0xFF1152D4) << QColor::fromRgba(0xFF7EADF8);
        QTest::newRow("primarySoft") << Member(&PColors::primarySoft) << QColor::fromRgba(0xFFE8F0FF) << QColor::fromRgba(0xFF2C4370);
        QTest::newRow("border") << Member(&PColors::border) << QColor::fromRgba(0xFFE6EAF2) << QColor::fromRgba(0xFF2E2F4A);
        QTest::newRow("pageBackground") << Member(&PColors::pageBackground) << QColor::fromRgba(0xFFF5F7FB) << QColor::fromRgba(0xFF1A1B2E);
        QTest::newRow("cardSurface") << Member(&PColors::cardSurface) << QColor::fromRgba(0xFFF8F8FA) << QColor::fromRgba(0xFF252640);
        QTest::newRow("panelSurface") << Member(&PColors::panelSurface) << QColor::fromRgba(0xFFFFFFFF) << QColor::fromRgba(0xFF252640);
        QTest::newRow("textPrimary") << Member(&PColors::textPrimary) << QColor::fromRgba(0xFF1A1A1A) << QColor::fromRgba(0xFFF0F0F5);
        QTest::newRow("textSecondary") << Member(&PColors::textSecondary) << QColor::fromRgba(0xFF6B7280) << QColor::fromRgba(0xFF9A9AB0);
        QTest::newRow("positive") << Member(&PColors::positive) << QColor::fromRgba(0xFF22C55E) << QColor::fromRgba(0xFF66D98A);
    }

    void members()
    {
        QFETCH(Member, member);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QWidget context;
        // Light is applied first, then dark; the final apply(false) leaves the light theme for the
        // next row.
        m_design.apply(false);
        QVERIFY(!PColors::isDark(&context));
        QCOMPARE(member(&context), light);
        m_design.apply(true);
        QVERIFY(PColors::isDark(&context));
        QCOMPARE(member(&context), dark);
        m_design.apply(false);
    }

    void surfacesOfDarkThemeAreOneColour()
    {
        QWidget context;
        m_design.apply(true);
        // In the dark theme panel and card surfaces share one colour; in light they differ.
        QCOMPARE(PColors::panelSurface(&context), PColors::cardSurface(&context));
        QCOMPARE(PColors::panelSurface(&context), QColor::fromRgba(0xFF252640));
        m_design.apply(false);
        QVERIFY(PColors::panelSurface(&context) != PColors::cardSurface(&context));
    }

    void systemModeWithDarkAppearanceGivesDarkValues_data()
    {
        // Reuses the member rows, so both tests check the same colours.
        members_data();
    }

    void systemModeWithDarkAppearanceGivesDarkValues()
    {
        QFETCH(Member, member);
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        QWidget context;
        // The theme mode "system" shows the theme the system appearance asks for.
        PDesign::setSystemDarkOverride([] { return true; });
        // The override decides what systemPrefersDark returns, and that answer picks the theme to
        // apply.
        m_design.apply(PDesign::systemPrefersDark());
        QCOMPARE(member(&context), dark);
        PDesign::setSystemDarkOverride([] { return false; });
        m_design.apply(PDesign::systemPrefersDark());
        QCOMPARE(member(&context), light);
    }

    void valuesTableMatchesMembers()
    {
        // values(bool) must return the light table for false and the dark table for true, and the
        // two tables must differ.
        QCOMPARE(PColors::values(false), PColors::lightValues());
        QCOMPARE(PColors::values(true), PColors::darkValues());
        QVERIFY(PColors::lightValues() != PColors::darkValues());
    }

private:
    PDesign m_design;
};

P_TEST_MAIN(TestColors)
#include "test_colors.moc"
