#pragma once

#include <QApplication>

// The host's application: an exception that escapes an event handler is handed to the UI error
// hook instead of ending the process.
class PHostApplication : public QApplication
{
    Q_OBJECT
public:
    PHostApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The Parlivo executable's whole life: one window per user session with links handed over.
int runParlivoHost(int argc, char **argv);
