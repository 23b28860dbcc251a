/*
 * Exercises PDesign, which is initialized once with a logger, then yields a light and a dark
 * PTheme and pushes one of them onto the application with apply(). Tests read the theme values
 * directly, compare them with fixed ARGB literals, and check that apply() changes the application
 * palette, font and style sheet and reaches widgets that already exist and the project's own
 * controls once they are polished. The application state that apply() sets and the static
 * system-dark override are shared across tests, so tests that apply dark end with apply(false),
 * and cleanup() clears the override after every test.
 */
#include "app/ui/design/design.h"
#include "platform/errors/exceptions.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/spinner.h"
#include "platform/widgets/switch.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace {

// Counts palette and style changes that reach a widget.
class ChangeCounter : public QWidget
{
public:
    // Incremented once for each PaletteChange event delivered to this widget, so a test can
    // compare the count before and after a theme switch.
    int paletteChanges = 0;
    int styleChanges = 0;

protected:
    // Counts the events and then passes them on, so the widget keeps its normal handling of
    // palette and style changes.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            ++paletteChanges;
        if (event->type() == QEvent::StyleChange)
            ++styleChanges;
        QWidget::changeEvent(event);
    }
};

} // namespace

// Qt Test runs each private slot as a test case, and the slots whose names end in _data feed rows
// to the slot of the same base name.
class TestDesign : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup() after every test function, including each data row.
    void cleanup()
    {
        // An empty function removes any injected answer, so a test that sets an override cannot
        // change systemDarkFollowsPlatformWindowColour, which needs the platform answer.
        PDesign::setSystemDarkOverride({});
    }

    void initializeBuildsBothThemesAndLogs()
    {
        auto logger = std::make_shared<ParlivoLogger>(false);
        QList<ParlivoLogger::Entry> entries;
        // The sink appends to the local list by reference, which lets the test count what
        // initialize() logs.
        logger->addSink([&entries](const ParlivoLogger::Entry &entry) { entries.append(entry); });
        PDesign design;
        QVERIFY(!design.isInitialized());
        design.initialize(logger);
        QVERIFY(design.isInitialized());
        QVERIFY(!design.lightTheme().dark);
        QVERIFY(design.darkTheme().dark);
        QCOMPARE(design.lightTheme().fontFamily, QStringLiteral("Inter"));
        QCOMPARE(design.darkTheme().fontFamily, QStringLiteral("Inter"));
        QVERIFY(design.lightTheme().material3);
        // initialize() must emit exactly two log entries, and both the first and the last are at
        // Debug level.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().level, ParlivoLogger::Level::Debug);
        QCOMPARE(entries.last().level, ParlivoLogger::Level::Debug);
    }

    void secondInitializeFails()
    {
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        const PTheme light = design.lightTheme();
        // A second initialize() throws PStateError even when it is given a fresh logger.
        QVERIFY_THROWS_EXCEPTION(PStateError, design.initialize(std::make_shared<ParlivoLogger>(false)));
        // The themes are not replaced.
        QCOMPARE(design.lightTheme().styleSheet, light.styleSheet);
    }

    void themesCannotBeReadBeforeInitialize()
    {
        PDesign design;
        // Before initialize() every accessor and apply() throw PStateError rather than returning
        // or applying an empty theme.
        QVERIFY_THROWS_EXCEPTION(PStateError, design.lightTheme());
        QVERIFY_THROWS_EXCEPTION(PStateError, design.darkTheme());
        QVERIFY_THROWS_EXCEPTION(PStateError, design.apply(false));
    }

    void interIsRegisteredFromResources()
    {
        // The font must be compiled into the resource system, otherwise registerFonts() has
        // nothing to register.
        QVERIFY(QFile::exists(QStringLiteral(":/fonts/Inter-Regular.otf")));
        // True only when the bundled files were registered as the family "Inter".
        QVERIFY(PDesign::registerFonts());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Inter")));
        // QFontInfo reports the family that was actually matched, so any weight without a
        // registered face that falls back to another family fails the comparison.
        const QList<int> weights = {400, 500, 600, 700};
        for (int weight : weights) {
            QFont font(QStringLiteral("Inter"));
            font.setWeight(QFont::Weight(weight));
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("Inter"));
        }
    }

    // Each row gives a role name with the ARGB colour it must have in the light and in the dark
    // scheme.
    void colorSchemeRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("primary") << "primary" << QColor::fromRgba(0xFF1152D4) << QColor::fromRgba(0xFF7EADF8);
        QTest::newRow("onPrimary") << "onPrimary" << QColor::fromRgba(0xFFFFFFFF) << QColor::fromRgba(0xFF1A1B2E);
        QTest::newRow("secondary") << "secondary" << QColor::fromRgba(0xFF1152D4) << QColor::fromRgba(0xFF7EADF8);
        QTest::newRow("onSecondary") << "onSecondary" << QColor::fromRgba(0xFF000000) << QColor::fromRgba(0xFF000000);
        QTest::newRow("error") << "error" << QColor::fromRgba(0xFFEF4444) << QColor::fromRgba(0xFFF56565);
        QTest::newRow("onError") << "onError" << QColor::fromRgba(0xFFFFFFFF) << QColor::fromRgba(0xFF000000);
        QTest::newRow("surface") << "surface" << QColor::fromRgba(0xFFF5F7FB) << QColor::fromRgba(0xFF1A1B2E);
        QTest::newRow("onSurface") << "onSurface" << QColor::fromRgba(0xFF1A1A1A) << QColor::fromRgba(0xFFF0F0F5);
        QTest::newRow("secondaryContainer") << "secondaryContainer" << QColor::fromRgba(0xFFE8F0FF) << QColor::fromRgba(0xFF2C4370);
        QTest::newRow("onSecondaryContainer") << "onSecondaryContainer" << QColor::fromRgba(0xFF1152D4) << QColor::fromRgba(0xFF7EADF8);
        QTest::newRow("surfaceContainerLowest") << "surfaceContainerLowest" << QColor::fromRgba(0xFFFFFFFF) << QColor::fromRgba(0xFF252640);
        QTest::newRow("surfaceContainerLow") << "surfaceContainerLow" << QColor::fromRgba(0xFFF8F8FA) << QColor::fromRgba(0xFF252640);
        QTest::newRow("surfaceContainer") << "surfaceContainer" << QColor::fromRgba(0xFFF8F8FA) << QColor::fromRgba(0xFF252640);
        QTest::newRow("onSurfaceVariant") << "onSurfaceVariant" << QColor::fromRgba(0xFF6B7280) << QColor::fromRgba(0xFF9A9AB0);
        QTest::newRow("outlineVariant") << "outlineVariant" << QColor::fromRgba(0xFFE6EAF2) << QColor::fromRgba(0xFF2E2F4A);
        QTest::newRow("background") << "background" << QColor::fromRgba(0xFFFFFFFF) << QColor::fromRgba(0xFF121212);
        QTest::newRow("onBackground") << "onBackground" << QColor::fromRgba(0xFF000000) << QColor::fromRgba(0xFFFFFFFF);
    }

    void colorSchemeRoles()
    {
        QFETCH(QString, role);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        // Maps a row's role name to the matching member of the scheme; an unknown name returns an
        // invalid QColor, which cannot equal the row's valid colour, so a misspelt row fails.
        const auto pick = [&role](const PColorScheme &s) -> QColor {
            const std::pair<const char *, QColor> roles[] = {
                {"primary", s.primary}, {"onPrimary", s.onPrimary}, {"secondary", s.secondary},
                {"onSecondary", s.onSecondary}, {"error", s.error}, {"onError", s.onError},
                {"surface", s.surface}, {"onSurface", s.onSurface}, {"secondaryContainer", s.secondaryContainer},
                {"onSecondaryContainer", s.onSecondaryContainer}, {"surfaceContainerLowest", s.surfaceContainerLowest},
                {"surfaceContainerLow", s.surfaceContainerLow}, {"surfaceContainer", s.surfaceContainer},
                {"onSurfaceVariant", s.onSurfaceVariant}, {"outlineVariant", s.outlineVariant},
                {"background", s.background}, {"onBackground", s.onBackground},
            };
            for (const auto &[name, colour] : roles) {
                if (role == QLatin1String(name))
                    return colour;
            }
            return {};
        };
        QCOMPARE(pick(design.lightTheme().colorScheme), light);
        QCOMPARE(pick(design.darkTheme().colorScheme), dark);
        // The scheme carries its own dark flag, and it must agree with the theme that holds it.
        QVERIFY(!design.lightTheme().colorScheme.dark);
        QVERIFY(design.darkTheme().colorScheme.dark);
    }

    void themeWideAndComponentColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void themeWideAndComponentColours()
    {
        QFETCH(bool, dark);
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        // theme(dark) picks between the two themes, so one test body covers both data rows.
        const PTheme &t = design.theme(dark);
        // Returns the light literal or the dark literal for the current row; for example,
        // pick(0xFFF5F7FB, 0xFF1A1B2E) gives 0xFF1A1B2E in the dark row.
        const auto pick = [dark](QRgb light, QRgb darkValue) { return QColor::fromRgba(dark ? darkValue : light); };
        const QColor primary = pick(0xFF1152D4, 0xFF7EADF8);
        QCOMPARE(t.scaffoldBackground, pick(0xFFF5F7FB, 0xFF1A1B2E));
        QCOMPARE(t.cardColor, pick(0xFFFFFFFF, 0xFF252640));

        QCOMPARE(t.textField.fill, pick(0xFFF8F8FA, 0xFF252640));
        QCOMPARE(t.textField.radius, 8);
        QCOMPARE(t.textField.border, pick(0xFFE6EAF2, 0xFF2E2F4A));
        QCOMPARE(t.textField.focusedBorder, primary);
        // QCOMPARE on floating-point values uses a fuzzy comparison, so a width computed as 1.4
        // matches this literal.
        QCOMPARE(t.textField.focusedBorderWidth, 1.4);
        QCOMPARE(t.textField.labelColor, pick(0xFF6B7280, 0xFF9A9AB0));

        QCOMPARE(t.raisedButton.background, primary);
        QCOMPARE(t.raisedButton.foreground, pick(0xFFFFFFFF, 0xFF1A1B2E));
        QCOMPARE(t.raisedButton.radius, 8);
        QCOMPARE(t.raisedButton.horizontalPadding, 24);
        QCOMPARE(t.raisedButton.verticalPadding, 14);
        QCOMPARE(t.raisedButton.textSize, 16);
        QCOMPARE(t.raisedButton.textWeight, 600);

        QCOMPARE(t.filledButton.background, primary);
        QCOMPARE(t.filledButton.foreground, pick(0xFFFFFFFF, 0xFF1A1B2E));
        // The disabled background is the primary colour with 30 % opacity, so the comparison
        // checks the RGB channels and the alpha together.
        QColor disabled = primary;
        disabled.setAlphaF(0.30f);
        QCOMPARE(t.filledButton.disabledBackground, disabled);
        QCOMPARE(t.filledButton.disabledForeground, pick(0xFFFFFFFF, 0xFF1A1B2E));
        QCOMPARE(t.filledButton.radius, 14);
        QCOMPARE(t.filledButton.horizontalPadding, 20);
        QCOMPARE(t.filledButton.verticalPadding, 14);
        QCOMPARE(t.filledButton.textSize, 15);
        QCOMPARE(t.filledButton.textWeight, 600);
        // The overlay colour is set only in the light theme; the dark theme leaves it invalid.
        QCOMPARE(t.filledButton.overlay.isValid(), !dark);

        QCOMPARE(t.navigationBar.background, pick(0xFFFFFFFF, 0xFF1A1B2E));
        QCOMPARE(t.navigationBar.indicator, pick(0xFFE8F0FF, 0xFF2C4370));
        QCOMPARE(t.navigationBar.labelSize, 12);
        QCOMPARE(t.navigationBar.selectedLabel, primary);
        QCOMPARE(t.navigationBar.selectedLabelWeight, 700);
        QCOMPARE(t.navigationBar.label, pick(0xFF6B7280, 0xFF9A9AB0));
        QCOMPARE(t.navigationBar.labelWeight, 500);
        QCOMPARE(t.navigationBar.iconSize, 24);
        QCOMPARE(t.navigationRail.indicator, pick(0xFFE8F0FF, 0xFF2C4370));
        QCOMPARE(t.navigationRail.selectedIcon, primary);
        QCOMPARE(t.bottomNavigationBar.unselectedItem, pick(0xFF6B7280, 0xFF9A9AB0));

        QCOMPARE(t.switches.selectedThumb, primary);
        QCOMPARE(t.switches.thumb, pick(0xFFFFFFFF, 0xFFF0F0F5));
        QCOMPARE(t.switches.selectedTrack, pick(0xFFE8F0FF, 0xFF2C4370));
        QCOMPARE(t.switches.track, pick(0xFFDCE3EE, 0xFF2E2F4A));

        QCOMPARE(t.chip.background, pick(0xFFFFFFFF, 0xFF252640));
        QCOMPARE(t.chip.disabledBackground, pick(0xFFF1F4F9, 0xFF2E2F4A));
        QCOMPARE(t.chip.selectedBackground, pick(0xFFE8F0FF, 0xFF2C4370));
        QCOMPARE(t.chip.secondarySelectedBackground, pick(0xFFE8F0FF, 0xFF2C4370));
        QCOMPARE(t.chip.side, pick(0xFFDCE3EE, 0xFF2E2F4A));
        QCOMPARE(t.chip.label, pick(0xFF1A1A1A, 0xFFF0F0F5));
        QCOMPARE(t.chip.secondaryLabel, primary);
        QCOMPARE(t.chip.horizontalPadding, 10);
        QCOMPARE(t.chip.verticalPadding, 6);
        QCOMPARE(t.chip.radius, 999);

        QCOMPARE(t.card.color, pick(0xFFFFFFFF, 0xFF252640));
        QCOMPARE(t.card.elevation, 0);
        QCOMPARE(t.card.side, pick(0xFFE6EAF2, 0xFF2E2F4A));
        QCOMPARE(t.menu.background, pick(0xFFFFFFFF, 0xFF252640));
        QCOMPARE(t.listRow.selectedColor, primary);
        QCOMPARE(t.listRow.iconColor, pick(0xFF6B7280, 0xFF9A9AB0));
        QCOMPARE(t.listRow.textColor, pick(0xFF1A1A1A, 0xFFF0F0F5));
        QCOMPARE(t.appBar.background, pick(0xFFF5F7FB, 0xFF1A1B2E));
        QCOMPARE(t.appBar.foreground, pick(0xFF1A1A1A, 0xFFF0F0F5));
        QCOMPARE(t.appBar.elevation, 0);
    }

    void cardRadiusDiffersBetweenThemes()
    {
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        // This is the one component value that these tests find to differ in size between the
        // themes: 20 in light and 8 in dark.
        QCOMPARE(design.lightTheme().card.radius, 20);
        QCOMPARE(design.darkTheme().card.radius, 8);
        // The light card radius must also show up as text in the light style sheet.
        QVERIFY(design.lightTheme().styleSheet.contains(QStringLiteral("border-radius: 20px")));
    }

    void applyHandsThemeToApplication()
    {
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        ChangeCounter window;
        // The window is the parent, so it deletes the label when it goes out of scope.
        auto *label = new QLabel(QStringLiteral("Title"), &window);
        // The pTextStyle property names a text style; after apply() the label must use that
        // style's 22 px DemiBold font, which is the headlineLarge row of the typography scale.
        label->setProperty("pTextStyle", QStringLiteral("headlineLarge"));
        window.show();

        design.apply(false);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFFF5F7FB));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor::fromRgba(0xFF1152D4));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Inter"));
        // The application font must have a pixel size of 14.
        QCOMPARE(QApplication::font().pixelSize(), 14);
        // apply() installs the chosen theme's style sheet unchanged on the application.
        QCOMPARE(qApp->styleSheet(), design.lightTheme().styleSheet);
        QCOMPARE(label->font().pixelSize(), 22);
        QCOMPARE(label->font().weight(), QFont::DemiBold);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1A1A1A));
        // isDarkShown() reports which theme was last applied, not what the system prefers.
        QVERIFY(!PDesign::isDarkShown());

        // Taking the count just before apply(true) means the later check counts only the palette
        // changes caused by the switch.
        const int palettes = window.paletteChanges;
        design.apply(true);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFF1A1B2E));
        QCOMPARE(qApp->styleSheet(), design.darkTheme().styleSheet);
        // Widgets that already exist follow.
        QVERIFY(window.paletteChanges > palettes);
        // Both the shown window and its child label must change to the dark colours without being
        // recreated.
        QCOMPARE(window.palette().color(QPalette::Window), QColor::fromRgba(0xFF1A1B2E));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFF0F0F5));
        QVERIFY(PDesign::isDarkShown());
        design.apply(false);
        // Applying light again must reset isDarkShown() and leaves the application light for the
        // tests that follow.
        QVERIFY(!PDesign::isDarkShown());
    }

    void ourControlsTakeThemeColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void ourControlsTakeThemeColours()
    {
        QFETCH(bool, dark);
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        // The theme is applied before the controls are created, so they pick up the applied
        // theme's colours.
        design.apply(dark);
        const PTheme &t = design.theme(dark);
        PChip chip(QStringLiteral("Food"));
        PSwitch toggle;
        PSpinner spinner;
        PSegmentedButton segments;
        // ensurePolished() runs the style's polish step without showing the widget, and the checks
        // depend on that step to load the theme colours.
        chip.ensurePolished();
        toggle.ensurePolished();
        spinner.ensurePolished();
        segments.ensurePolished();
        QCOMPARE(chip.background(), t.chip.background);
        QCOMPARE(chip.selectedBackground(), t.chip.selectedBackground);
        QCOMPARE(chip.disabledBackground(), t.chip.disabledBackground);
        QCOMPARE(chip.borderColor(), t.chip.side);
        QCOMPARE(chip.labelColor(), t.chip.label);
        QCOMPARE(chip.selectedLabelColor(), t.chip.secondaryLabel);
        // The chip's selected label weight and paddings are fixed values, 600 and 10 by 6,
        // matching the theme's chip padding.
        QCOMPARE(chip.selectedLabelWeight(), 600);
        QCOMPARE(chip.horizontalPadding(), 10);
        QCOMPARE(chip.verticalPadding(), 6);
        QCOMPARE(toggle.thumbColor(), t.switches.thumb);
        QCOMPARE(toggle.selectedThumbColor(), t.switches.selectedThumb);
        QCOMPARE(toggle.trackColor(), t.switches.track);
        QCOMPARE(toggle.selectedTrackColor(), t.switches.selectedTrack);
        // The spinner and the segmented button take their colours straight from the colour scheme,
        // not from a component block.
        QCOMPARE(spinner.color(), t.colorScheme.primary);
        QCOMPARE(segments.selectedBackground(), t.colorScheme.secondaryContainer);
        design.apply(false);
    }

    void styleSheetImagesExist()
    {
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        // Captures only resource paths, which start with a colon, from each url(...) in the style
        // sheet.
        const QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
        int images = 0;
        for (const PTheme *theme : {&design.lightTheme(), &design.darkTheme()}) {
            auto it = url.globalMatch(theme->styleSheet);
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                // The missing path is the failure message, which shows which image is missing.
                QVERIFY2(QFile::exists(path), qPrintable(path));
                ++images;
            }
        }
        // At least one image must be found, so the test cannot pass on style sheets that contain
        // no url() at all.
        QVERIFY(images > 0);
    }

    void systemDarkCanBeInjected()
    {
        // An injected function replaces platform detection, and systemPrefersDark() returns
        // whatever it answers.
        PDesign::setSystemDarkOverride([] { return true; });
        QVERIFY(PDesign::systemPrefersDark());
        PDesign::setSystemDarkOverride([] { return false; });
        QVERIFY(!PDesign::systemPrefersDark());
    }

    void systemDarkFollowsPlatformWindowColour()
    {
        // Without an override the answer comes from the window colour of the platform palette,
        // which the offscreen platform gives as a light grey.
        PDesign::setSystemDarkOverride({});
        QVERIFY(!PDesign::systemPrefersDark());
        // A theme applied since does not change the answer: the platform's palette is kept.
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        // apply(true) sets a dark application palette, yet the platform answer must stay light.
        design.apply(true);
        QVERIFY(!PDesign::systemPrefersDark());
        design.apply(false);
    }
};

P_TEST_MAIN(TestDesign)
#include "test_design.moc"
