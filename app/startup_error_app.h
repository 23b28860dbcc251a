#pragma once

#include <QWidget>

// Shown alone when start-up fails: independent of the container, the design and the localization
// machinery (fixed English texts).
class StartupErrorApp : public QWidget
{
    Q_OBJECT
public:
    explicit StartupErrorApp(QWidget *parent = nullptr);
};
