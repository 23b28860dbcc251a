#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class ProviderContainer;
class QWidget;

// What an update button does for the platform: on the desktop ("macos", "windows") an interactive
// update check of the desktop auto-updater; on "web" a page reload; elsewhere the download page
// (for the locale of the context's localization) in the browser when there is one. Fails only when
// opening the download page fails.
QCoro::Task<void> performAppUpdateAction(const QWidget *context, ProviderContainer &container, QString platform);
