#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

using Member = QColor (*)(const QWidget *);

} // namespace

Q_DECLARE_METATYPE(Member)

class TestColors : public QObject
{
    Q_OBJECT

private slots:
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
        const QPalette original = QGuiApplication::palette();
        QVERIFY(!PDesign::systemPrefersDark());
        QPalette darkPalette = original;
        darkPalette.setColor(QPalette::Window, argb(0xFF202124));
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
        QTest::newRow("primary") << Member(&PColors::primary) << argb(0xFF1152D4) << argb(0xFF7EADF8);
        QTest::newRow("primarySoft") << Member(&PColors::primarySoft) << argb(0xFFE8F0FF) << argb(0xFF2C4370);
        QTest::newRow("border") << Member(&PColors::border) << argb(0xFFE6EAF2) << argb(0xFF2E2F4A);
        QTest::newRow("pageBackground") << Member(&PColors::pageBackground) << argb(0xFFF5F7FB) << argb(0xFF1A1B2E);
        QTest::newRow("cardSurface") << Member(&PColors::cardSurface) << argb(0xFFF8F8FA) << argb(0xFF252640);
        QTest::newRow("panelSurface") << Member(&PColors::panelSurface) << argb(0xFFFFFFFF) << argb(0xFF252640);
        QTest::newRow("textPrimary") << Member(&PColors::textPrimary) << argb(0xFF1A1A1A) << argb(0xFFF0F0F5);
        QTest::newRow("textSecondary") << Member(&PColors::textSecondary) << argb(0xFF6B7280) << argb(0xFF9A9AB0);
        QTest::newRow("positive") << Member(&PColors::positive) << argb(0xFF22C55E) << argb(0xFF66D98A);
    }

    void members()
    {
        QFETCH(Member, member);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QWidget context;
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
        QCOMPARE(PColors::panelSurface(&context), PColors::cardSurface(&context));
        QCOMPARE(PColors::panelSurface(&context), argb(0xFF252640));
        m_design.apply(false);
        QVERIFY(PColors::panelSurface(&context) != PColors::cardSurface(&context));
    }

    void systemModeWithDarkAppearanceGivesDarkValues_data()
    {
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
        m_design.apply(PDesign::systemPrefersDark());
        QCOMPARE(member(&context), dark);
        PDesign::setSystemDarkOverride([] { return false; });
        m_design.apply(PDesign::systemPrefersDark());
        QCOMPARE(member(&context), light);
    }

    void valuesTableMatchesMembers()
    {
        QCOMPARE(PColors::values(false), PColors::lightValues());
        QCOMPARE(PColors::values(true), PColors::darkValues());
        QVERIFY(PColors::lightValues() != PColors::darkValues());
    }

private:
    PDesign m_design;
};

QTEST_MAIN(TestColors)
#include "test_colors.moc"
