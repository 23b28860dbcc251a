#include "app/ui/locale/localization_scope.h"

#include "app/ui/locale/localization_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

std::optional<PLocalization> &scopeLocalization()
{
    static std::optional<PLocalization> localization;
    return localization;
}

// Qt's own texts (the buttons of standard boxes, the file and print dialogs) in the interface
// language, from the translations that come with Qt (Debian's qt6-translations-l10n).
std::unique_ptr<QTranslator> &qtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Installing or removing a translator makes the application post a second QEvent::LanguageChange
// to every window; the scope sends its own, once and at once, so the application's is held back.
class QuietTranslatorChange : public QObject
{
public:
    QuietTranslatorChange()
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->installEventFilter(this);
    }
    ~QuietTranslatorChange() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange;
    }
};

void useQtTranslations(const std::optional<PLocale> &locale)
{
    if (!QCoreApplication::instance())
        return;
    const QuietTranslatorChange quiet;
    if (std::unique_ptr<QTranslator> &current = qtTranslator()) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    // English is the language Qt's texts are written in.
    if (!locale || locale->languageCode() == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale->toQLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return; // a language Qt has no translation for keeps Qt's English
    QCoreApplication::installTranslator(translator.get());
    qtTranslator() = std::move(translator);
}

} // namespace

std::optional<PLocalization> PLocalizationScope::current()
{
    return scopeLocalization();
}

PLocale PLocalizationScope::setLocale(const PLocale &locale)
{
    const PLocale previous = PLocalization::of(nullptr).locale();
    const PLocalization localization = PLocalization::delegate().load(locale);
    scopeLocalization() = localization;
    QLocale::setDefault(localization.locale().toQLocale());
    if (localization.locale() != previous) {
        useQtTranslations(localization.locale());
        retranslateTopLevelWidgets();
    }
    return localization.locale();
}

void PLocalizationScope::clear()
{
    scopeLocalization().reset();
    useQtTranslations(std::nullopt);
}

void PLocalizationScope::retranslateTopLevelWidgets()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // QWidget passes the event on to all its children, child windows (dialogs) included: send it
    // to the windows without a parent only, so that every widget gets it once. A screen may close
    // another one while it renders: hold the windows weakly.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->parentWidget() && widget->windowType() != Qt::Desktop)
            widgets.append(widget);
    }
    for (const QPointer<QWidget> &widget : widgets) {
        if (!widget)
            continue;
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(widget, &event);
    }
}
