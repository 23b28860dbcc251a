#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What a screen reader receives of this test's own application: a client of the AT-SPI bus in a
// process of its own (tests/support/atspi/atspi_reader.py: pyatspi on libatspi under Debian's
// /usr/bin/python3, libatspi's caches and event loop as Orca has them) that reads the tree and hears
// the events as they arrive on the bus, after Qt's AT-SPI bridge and the client library have had
// their say. A signal the client library cannot read it drops with a warning ("Got invalid
// signature …"), which the reader collects.
//
// The test runs on the xcb platform with an accessibility bus of its own: CTest's atspi/ entries run
// it under tests/support/atspi/atspi-session (inside the Xvfb of tests/support/xvfb/xvfb-session),
// which also switches Qt's accessibility on. A test skips elsewhere:
//
//     if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
//         QSKIP(qPrintable(why));
//     PAtspiReader reader;
//     QVERIFY2(reader.start(), qPrintable(reader.error()));
//     const PAtspiReader::Object list = reader.find(u"list"_s, u"Feedback"_s);
//     QTRY_COMPARE(PAtspiReader::names(reader.children(list, u"list item"_s)), expectedNames);
//     const qint64 mark = reader.mark();
//     ... change something ...
//     QVERIFY(reader.sync());
//     QCOMPARE(reader.events(mark, u"object:children-changed:add"_s).size(), 3);
//     QCOMPARE(reader.clientWarnings(mark), QStringList());
//
// Every request waits for the client's answer with the event loop running (the client's questions
// reach this process's Qt, which answers them from its event loop), up to a limit; a request that
// fails answers empty and says why in error(). Should the event loop not turn for 15 s while a
// request waits (an answer to the client that never ends: a freeze), the reader ends the test with
// a message naming the request, rather than leaving it to CTest's limit. Roles and states are
// libatspi's names ("list item", "push button", "focused", "selected"). One reader at a time; it
// ends its client when it goes.
class PAtspiReader
{
public:
    // An object as the client sees it now.
    struct Object
    {
        QString path; // its D-Bus path: the same object keeps it
        QString role;
        QString name;
        QString description;
        QStringList states;
        int childCount = -1;
        int index = -1; // in its parent
        QStringList actions;

        bool isNull() const { return path.isEmpty(); }
        bool has(const QString &state) const { return states.contains(state); }
    };

    // An event as the client heard it, in order.
    struct Event
    {
        qint64 seq = 0;
        QString type; // "object:children-changed:add", "focus:", "warning" …
        QString source; // the path of the object it is about
        int detail1 = 0; // a child's index, a state's new value …
        int detail2 = 0;
        QString data; // the path of an object it carries (a child), or its text
        // Of a focus event, read as it came: what the source was called and its role.
        QString sourceName;
        QString sourceRole;
    };

    // Empty when this process can be read through the bus (the xcb platform, an accessibility bus,
    // accessibility on), else why not.
    static QString unavailable();

    PAtspiReader();
    ~PAtspiReader();
    PAtspiReader(const PAtspiReader &) = delete;
    PAtspiReader &operator=(const PAtspiReader &) = delete;

    // Starts the client and waits until it finds this application on the bus and hears it (Qt's
    // bridge sends only the kinds of events some client listens to: from here on it sends them all).
    [[nodiscard]] bool start();
    // Why the last request failed (with what the client wrote to its error output).
    QString error() const;

    // This application.
    Object application();
    // The first object under `within` (the application when null) with this role and this name
    // (an empty one: any), depth first in a reader's order, through showing objects only; null when
    // there is none.
    Object find(const QString &role, const QString &name, const Object &within);
    Object find(const QString &role, const QString &name);
    // The children of `parent` (those of role `role` only, given one), in order.
    QList<Object> children(const Object &parent, const QString &role = {});
    // The object as it is now (given as an event names it: by its path).
    Object describe(const Object &object);
    Object describe(const QString &path);
    // Where the reader's focus is: the object of the last focus event it heard (null before one).
    Object focus();
    static QStringList names(const QList<Object> &objects);

    // Waits until every event this application sent so far has reached the client (a probe sent now
    // has come back).
    [[nodiscard]] bool sync();
    // After a sync(), how many events the client heard: events(mark()) are those after now.
    qint64 mark();
    // The events heard after `since` (a mark), of types starting with `typePrefix` (all: empty).
    QList<Event> events(qint64 since, const QString &typePrefix = {});
    // What the client library warned of after `since`: a signal of a signature it cannot read, which
    // it dropped before any listener heard it, among others.
    QStringList clientWarnings(qint64 since);
    // The warnings Qt's accessibility wrote in this process since start() ("Cannot create accessible
    // child interface …", "Could not find accessible on path …").
    QStringList qtWarnings() const;

    // Runs the object's action of this name ("Press", "Toggle", "SetFocus") as a reader does.
    bool doAction(const Object &object, const QString &action);
    // The whole text of an object with a text interface (a field), as a reader reads it.
    QString text(const Object &object);

    // A question of the Text interface, as a reader asks it (atspi_reader.py lists them): "at",
    // "before", "after" (the text around an offset by a boundary unit: "char", "wordStart",
    // "wordEnd", "sentenceStart", "sentenceEnd", "lineStart", "lineEnd"), "string" (by a granularity
    // unit: "char", "word", "sentence", "line", "paragraph"), "character", "text" (offset to end),
    // "attributes", "attributeRun", "defaultAttributes", "count", "caret", "selection", "extents",
    // "rangeExtents".
    struct TextQuestion
    {
        QString ask;
        int offset = 0;
        QString unit = {};
        int end = -1;

        QString toString() const;
    };
    // Its answer: the value ([text, start, end], a number, a text …) or what the client library
    // raised, and how long the call took.
    struct TextAnswer
    {
        QJsonValue value = {};
        QString error = {};
        double ms = -1;

        // Every text in the value.
        QStringList texts() const;
    };
    // Asks `object` the questions in order; each answer (none when the request failed).
    QList<TextAnswer> ask(const Object &object, const QList<TextQuestion> &questions);
    // Edits `object` through its EditableText interface as a voice control or a desktop tool does:
    // "setContents" [text], "insert" [position, text], "delete" [start, end], "copy" [start, end],
    // "cut" [start, end], "paste" [position]. Whether the call answered true.
    bool edit(const Object &object, const QString &edit, const QJsonArray &arguments);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
