#include "app/ui/locale/localization_scope.h"

#include "app/ui/locale/localization_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QWidget>

namespace {

std::optional<PLocalization> &scopeLocalization()
{
    static std::optional<PLocalization> localization;
    return localization;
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
    if (localization.locale() != previous)
        retranslateTopLevelWidgets();
    return localization.locale();
}

void PLocalizationScope::clear()
{
    scopeLocalization().reset();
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
