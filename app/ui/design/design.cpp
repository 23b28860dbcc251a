/*
 * Holds the light and the dark theme and puts one of them onto the QApplication. Process-wide
 * state lives in function-local statics: the platform palette saved before the first theme
 * replaced it, the brightness last applied, and an optional test override. That lets isDarkShown
 * and systemPrefersDark work without a PDesign object. initialize must run before the theme
 * getters or apply, which otherwise throw PStateError.
 */
#include "app/ui/design/design.h"

#include "platform/errors/exceptions.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

std::function<bool()> &systemDarkOverride()
{
    static std::function<bool()> override;
    return override;
}

// The platform palette as it was before the first theme was applied.
std::optional<QPalette> &systemPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

std::optional<bool> &shownDark()
{
    static std::optional<bool> dark;
    return dark;
}

bool isDarkColor(const QColor &color)
{
    // For example, a window colour of lightness 0.3 counts as dark, while exactly 0.5 counts as
    // light.
    return color.lightnessF() < 0.5;
}

const char *const kFontFiles[] = {
    ":/fonts/Inter-Regular.otf",
    ":/fonts/Inter-Medium.otf",
    ":/fonts/Inter-SemiBold.otf",
    ":/fonts/Inter-Bold.otf",
};

} // namespace

PDesign::PDesign() = default;

void PDesign::initialize(const ParlivoLoggerPtr &logger)
{
    // Either theme being present counts as initialised, so a repeated call throws before the
    // logger or the themes change.
    if (m_light || m_dark)
        throw PStateError(QStringLiteral("The design is already initialised"));
    m_logger = logger;
    if (m_logger)
        m_logger->d(QStringLiteral("Design: building themes"));
    // A failed font registration only logs a warning; the themes are still built.
    if (!registerFonts() && m_logger)
        m_logger->w(QStringLiteral("Design: the Inter font could not be registered; a sans-serif font stands in"));
    m_light = PTheme::build(false);
    m_dark = PTheme::build(true);
    if (m_logger)
        m_logger->d(QStringLiteral("Design: themes built"));
}

bool PDesign::isInitialized() const
{
    return m_light.has_value() && m_dark.has_value();
}

const PTheme &PDesign::checked(const std::optional<PTheme> &theme) const
{
    if (!theme)
        throw PStateError(QStringLiteral("The design is read before it was initialised"));
    return *theme;
}

const PTheme &PDesign::lightTheme() const
{
    return checked(m_light);
}

const PTheme &PDesign::darkTheme() const
{
    return checked(m_dark);
}

const PTheme &PDesign::theme(bool dark) const
{
    return dark ? darkTheme() : lightTheme();
}

void PDesign::apply(bool dark) const
{
    const PTheme &chosen = theme(dark);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        throw PStateError(QStringLiteral("A theme needs a QApplication"));
    // Saved only here, before the first setPalette, because afterwards QGuiApplication::palette
    // returns the theme's colours and no longer tells the system's appearance.
    if (!systemPalette()) {
        systemPalette() = QGuiApplication::palette();
        // First theme: Fusion draws the same on every platform and follows palette and sheet.
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    // Recorded before the palette goes out, so widgets handling the change events already read the
    // new brightness through isDarkShown.
    shownDark() = dark;
    QApplication::setPalette(chosen.palette);
    QApplication::setFont(chosen.font());
    // A new sheet polishes every widget again; the palette change above reaches every widget too.
    if (app->styleSheet() != chosen.styleSheet)
        app->setStyleSheet(chosen.styleSheet);
}

bool PDesign::isDarkShown(const QWidget *)
{
    if (shownDark())
        return *shownDark();
    return systemPrefersDark();
}

bool PDesign::systemPrefersDark()
{
    if (systemDarkOverride())
        return systemDarkOverride()();
    // Without a GUI application there is no palette to ask, so light is assumed.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette palette = systemPalette() ? *systemPalette() : QGuiApplication::palette();
    return isDarkColor(palette.color(QPalette::Active, QPalette::Window));
}

void PDesign::setSystemDarkOverride(std::function<bool()> override)
{
    systemDarkOverride() = std::move(override);
}

bool PDesign::registerFonts()
{
    // The flags outlive the call, so the files are added once per process and a failure is not
    // retried; later calls return the cached answer.
    static bool registered = false;
    static bool available = false;
    if (registered)
        return available;
    registered = true;
    for (const char *file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        // One file that yields the Inter family is enough; a negative id means that file failed
        // and is skipped.
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Inter")))
            available = true;
    }
    return available;
}
