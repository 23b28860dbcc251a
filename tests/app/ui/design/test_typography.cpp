/*
 * Checks the PTypography text scale and how text styles reach widgets. initTestCase() initializes
 * one shared PDesign and applies the light theme before any test runs, so every widget check
 * expects the light theme's colours unless a test switches themes itself. Styles are set on
 * widgets through PTypography, and per-widget overrides of weight and colour sit on top of the
 * style.
 */
#include "app/ui/design/design.h"
#include "app/ui/design/typography.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

// Registering the enum as a metatype lets it be used as a QTest data column and fetched with
// QFETCH.
Q_DECLARE_METATYPE(PTextTheme::Style)

class TestTypography : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_design.initialize(std::make_shared<ParlivoLogger>(false));
        m_design.apply(false);
    }

    // Each row gives the style, its text name, its pixel size and weight, whether it uses the
    // secondary colour, and its letter spacing in pixels.
    void scale_data()
    {
        QTest::addColumn<PTextTheme::Style>("style");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<qreal>("letterSpacing");
        using S = PTextTheme::Style;
        QTest::newRow("display large") << S::DisplayLarge << "displayLarge" << 32 << 700 << false << -0.25;
        QTest::newRow("display medium") << S::DisplayMedium << "displayMedium" << 28 << 700 << false << 0.0;
        QTest::newRow("display small") << S::DisplaySmall << "displaySmall" << 24 << 700 << false << 0.0;
        QTest::newRow("headline large") << S::HeadlineLarge << "headlineLarge" << 22 << 600 << false << 0.0;
        QTest::newRow("headline medium") << S::HeadlineMedium << "headlineMedium" << 20 << 600 << false << 0.0;
        QTest::newRow("headline small") << S::HeadlineSmall << "headlineSmall" << 18 << 600 << false << 0.0;
        QTest::newRow("title large") << S::TitleLarge << "titleLarge" << 16 << 600 << false << 0.0;
        QTest::newRow("title medium") << S::TitleMedium << "titleMedium" << 14 << 600 << false << 0.15;
        QTest::newRow("title small") << S::TitleSmall << "titleSmall" << 12 << 600 << false << 0.1;
        QTest::newRow("body large") << S::BodyLarge << "bodyLarge" << 16 << 400 << false << 0.5;
        QTest::newRow("body medium") << S::BodyMedium << "bodyMedium" << 14 << 400 << false << 0.25;
        QTest::newRow("body small") << S::BodySmall << "bodySmall" << 12 << 400 << true << 0.4;
        QTest::newRow("label large") << S::LabelLarge << "labelLarge" << 14 << 500 << false << 0.1;
        QTest::newRow("label medium") << S::LabelMedium << "labelMedium" << 12 << 500 << true << 0.5;
        QTest::newRow("label small") << S::LabelSmall << "labelSmall" << 10 << 500 << true << 0.5;
    }

    void scale()
    {
        QFETCH(PTextTheme::Style, style);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(bool, secondary);
        QFETCH(qreal, letterSpacing);
        // Two colours that differ from every theme colour, so the colour check shows which one the
        // style took.
        const QColor primary(0x11, 0x22, 0x33);
        const QColor second(0x44, 0x55, 0x66);
        // textTheme() builds the scale from the two colours alone, without PDesign.
        const PTextTheme theme = PTypography::textTheme(primary, second);
        const PTextStyle &s = theme.style(style);
        QCOMPARE(s.pixelSize, size);
        QCOMPARE(s.weight, weight);
        QCOMPARE(s.color, secondary ? second : primary);
        QCOMPARE(s.letterSpacing, letterSpacing);
        // The style's own font() must carry the same letter spacing as the style.
        QVERIFY(qAbs(s.font().letterSpacing() - letterSpacing) <= 1.0 / 64);
        QCOMPARE(PTextTheme::name(style), name);
        // fromName() is the inverse of name() for every style in the scale.
        QCOMPARE(PTextTheme::fromName(name), std::optional<PTextTheme::Style>(style));

        // A widget that takes the style shows it with the theme's colours.
        QLabel label(QStringLiteral("Sample"));
        // For a widget the colour comes from the applied light theme, not from the two colours
        // above, hence the different expected values.
        PTypography::setStyle(&label, style);
        label.ensurePolished();
        QCOMPARE(label.font().pixelSize(), size);
        QCOMPARE(label.font().weight(), QFont::Weight(weight));
        // Fonts keep letter spacing in 1/64 px.
        QVERIFY(qAbs(label.font().letterSpacing() - letterSpacing) <= 1.0 / 64);
        QCOMPARE(label.font().family(), QStringLiteral("Inter"));
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Inter"));
        const QColor expected = secondary ? QColor::fromRgba(0xFF6B7280) : QColor::fromRgba(0xFF1A1A1A);
        QCOMPARE(label.palette().color(QPalette::WindowText), expected);
    }

    // The themes feed onSurface to the main styles and onSurfaceVariant to the secondary ones,
    // which are the same values as those roles in the colour scheme test.
    void themesPassTheirTextColours()
    {
        QCOMPARE(m_design.lightTheme().textTheme.style(PTextTheme::Style::BodyMedium).color, QColor::fromRgba(0xFF1A1A1A));
        QCOMPARE(m_design.lightTheme().textTheme.style(PTextTheme::Style::BodySmall).color, QColor::fromRgba(0xFF6B7280));
        QCOMPARE(m_design.darkTheme().textTheme.style(PTextTheme::Style::BodyMedium).color, QColor::fromRgba(0xFFF0F0F5));
        QCOMPARE(m_design.darkTheme().textTheme.style(PTextTheme::Style::LabelSmall).color, QColor::fromRgba(0xFF9A9AB0));
        QCOMPARE(m_design.lightTheme().font().pixelSize(), 14);
        QCOMPARE(m_design.lightTheme().font().family(), QStringLiteral("Inter"));
    }

    void overridesWinOverTheStyle()
    {
        QLabel label(QStringLiteral("Sample"));
        PTypography::setStyle(&label, PTextTheme::Style::TitleMedium);
        // Weight and colour overrides beat the style; the Error colour equals the light scheme's
        // error role.
        PTypography::setWeight(&label, 700);
        PTypography::setColor(&label, PTypography::TextColor::Error);
        QCOMPARE(label.font().weight(), QFont::Bold);
        QCOMPARE(label.font().pixelSize(), 14);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor::fromRgba(0xFFEF4444));
        // A weight of 0 removes the weight override, so the label falls back to the style's 600
        // weight, which is DemiBold.
        PTypography::setWeight(&label, 0);
        PTypography::clearColor(&label);
        QCOMPARE(label.font().weight(), QFont::DemiBold);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1A1A1A));
    }

    void styledWidgetFollowsThemeSwitch()
    {
        QLabel label(QStringLiteral("Sample"));
        PTypography::setStyle(&label, PTextTheme::Style::LabelMedium);
        // After apply(true) the label must take the dark secondary colour while keeping the
        // style's size of 12.
        label.show();
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor::fromRgba(0xFF6B7280));
        m_design.apply(true);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor::fromRgba(0xFF9A9AB0));
        QCOMPARE(label.font().pixelSize(), 12);
        // m_design is shared, so the light theme is restored for any test that runs later.
        m_design.apply(false);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor::fromRgba(0xFF6B7280));
    }

private:
    // Only one instance is used because initialize() may run once per instance; initTestCase()
    // calls it.
    PDesign m_design;
};

P_TEST_MAIN(TestTypography)
#include "test_typography.moc"
