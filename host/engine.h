#pragma once

#include <QLibrary>
#include <QString>
#include <QWidget>

// Loads the App library and runs its entry, which places the application's root in view().
class PEngine
{
public:
    using Entry = void (*)(QWidget *view);

    // libraryPath: the App library; empty means "App" next to the executable.
    explicit PEngine(const QString &libraryPath = {});
    ~PEngine();

    bool isLoaded() const { return m_entry != nullptr; }
    QString errorString() const { return m_error; }
    // The engine's view; ownership passes to whoever puts it into a window.
    QWidget *view() const { return m_view; }
    // Calls the application's entry once, on the next turn of the event loop.
    void run();

private:
    QLibrary m_library;
    Entry m_entry = nullptr;
    QString m_error;
    QWidget *m_view;
    bool m_started = false;
};
