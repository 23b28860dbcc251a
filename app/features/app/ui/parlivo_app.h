#pragma once

#include <QWidget>

class ProviderContainer;

// The application root: applies the design's theme and shows the application's pages.
class ParlivoApp : public QWidget
{
    Q_OBJECT
public:
    ParlivoApp(ProviderContainer &container, QWidget *parent = nullptr);

private:
    ProviderContainer &m_container;
};
