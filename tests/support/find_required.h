#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <source_location>

// The child of `parent` of type T with this object name. When there is none the running test fails
// at the caller's line, naming what was looked for and what objects of that type there are, and the
// answer is null. In a test function P_FIND stops the test there; in a helper that returns the widget
// the caller's next use of the null pointer ends the run, after that message.
template<typename T>
T *findRequired(const QObject *parent, const QString &objectName,
                std::source_location where = std::source_location::current())
{
    if (!parent) {
        QTest::qFail(qPrintable(QStringLiteral("no parent to look for \"%1\" in").arg(objectName)), where.file_name(),
                     int(where.line()));
        return nullptr;
    }
    if (T *found = parent->findChild<T *>(objectName))
        return found;
    QStringList present;
    for (const T *child : parent->findChildren<T *>()) {
        if (!child->objectName().isEmpty())
            present << child->objectName();
    }
    const QString parentName = parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                                              : parent->objectName();
    const QString message = QStringLiteral("no %1 named \"%2\" in %3; named ones there: %4")
                                .arg(QString::fromLatin1(T::staticMetaObject.className()), objectName, parentName,
                                     present.isEmpty() ? QStringLiteral("none") : present.join(QStringLiteral(", ")));
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
    return nullptr;
}

template<typename T>
T *findRequired(const QObject *parent, const char *objectName, std::source_location where = std::source_location::current())
{
    return findRequired<T>(parent, QString::fromLatin1(objectName), where);
}

template<typename T, typename Parent>
T *findRequired(const std::unique_ptr<Parent> &parent, const char *objectName,
                std::source_location where = std::source_location::current())
{
    return findRequired<T>(parent.get(), QString::fromLatin1(objectName), where);
}

// In a test function: declares `T *var`, the child of `parent` named `name`; ends the test when it is
// missing.
#define P_FIND(var, T, parent, name)                                                                                \
    T *var = findRequired<T>(parent, name);                                                                          \
    do {                                                                                                             \
        if (!var)                                                                                                    \
            return;                                                                                                  \
    } while (false)
