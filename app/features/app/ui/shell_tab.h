#pragma once

#include "app/ui/design/app_icons.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// One section of the shell: its icon, its label in the current language and its route.
struct PShellTab
{
    PAppIcons::Kind icon;
    std::function<QString(const QWidget *context)> label;
    QString route;

    // Dashboard, feedback, QR codes, AI insights and settings, in this order.
    static const QList<PShellTab> &all();
};
