/*
 * Loads the application library, resolves its parlivoAppEntry function and calls it with the
 * engine's view. If loading or resolving fails, the entry stays null and the library's error text
 * is kept, and run then shows that text in the view instead.
 */
#include "host/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

PEngine::PEngine(const QString &libraryPath)
    : m_view(new QWidget)
{
    m_view->setObjectName(QStringLiteral("engineView"));
    const QString path = libraryPath.isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("App"))
        : libraryPath;
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return;
    }
    // resolve gives null when the symbol is missing, and isLoaded and run then treat the library
    // as not loaded.
    m_entry = reinterpret_cast<Entry>(m_library.resolve("parlivoAppEntry"));
    if (!m_entry)
        m_error = m_library.errorString();
}

PEngine::~PEngine() = default; // the library stays loaded until the process ends

void PEngine::run()
{
    // A second call does nothing, whether or not the entry ran.
    if (m_started)
        return;
    m_started = true;
    if (!m_entry) {
        // Nothing to run: say why in the window instead of showing an empty one.
        auto *layout = new QVBoxLayout(m_view);
        auto *label = new QLabel(QStringLiteral("Parlivo could not load its application library.\n") + m_error);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        qCritical().noquote() << "PEngine: could not load the application library:" << m_error;
        return;
    }
    // The zero-length timer is tied to the view, so the entry runs on the next turn of the loop
    // and is skipped if the view is deleted first.
    QTimer::singleShot(0, m_view, [this] { m_entry(m_view); });
}
