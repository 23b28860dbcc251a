#pragma once

#include "platform/widgets/password_text.h"

#include <QAccessible>
#include <QPointer>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

// While it lives, accessibility is on, as when a screen reader runs (Qt's own tests switch it on
// so), and what widgets tell assistive technology is recorded here instead of sent, as the
// platform's bridge would get it: where the handler that rewrites password fields' text events
// (PPasswordText) is installed (a password field installs it), behind it. One at a time.
class PAccessibilityRecorder
{
public:
    struct Told
    {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        int child = -1;
        QAccessible::State changed; // of a state change
        // Of a change of a table's (a list's) rows: which change and which rows (-1 for a reset).
        QAccessibleTableModelChangeEvent::ModelChangeType rows = QAccessibleTableModelChangeEvent::ModelReset;
        int firstRow = -1;
        int lastRow = -1;
        // Of an event told of an interface without an object of its own (a painted part): its id.
        QAccessible::Id part = 0;
        // Of a change of a text: where, what went and what came (as told, which a screen reader
        // speaks), and the cursor after it; of a caret move or a new selection, the cursor.
        int position = -1;
        QString removed;
        QString inserted;
        int cursor = -1;
        // Of such a part that came (ObjectCreated): its parent's child count as it was told, which
        // Qt 6.4's AT-SPI bridge sends a reader as the new child's index.
        int parentChildCount = -1;
    };

    PAccessibilityRecorder()
        : m_platform(QGuiApplicationPrivate::platformIntegration()->accessibility())
    {
        told().clear();
        const bool passwordTextIn = PPasswordText::remove();
        m_before = QAccessible::installUpdateHandler(&PAccessibilityRecorder::record);
        if (passwordTextIn)
            PPasswordText::install();
        if (m_platform)
            m_platform->setActive(true);
    }

    ~PAccessibilityRecorder()
    {
        if (m_platform)
            m_platform->setActive(false);
        // In front of the recorder when it was or a password field came since: it stays.
        const bool passwordTextIn = PPasswordText::remove();
        QAccessible::installUpdateHandler(m_before);
        if (passwordTextIn)
            PPasswordText::install();
        told().clear();
    }

    PAccessibilityRecorder(const PAccessibilityRecorder &) = delete;
    PAccessibilityRecorder &operator=(const PAccessibilityRecorder &) = delete;

    // Whether accessibility is on: false where the platform has no accessibility at all.
    bool isOn() const { return QAccessible::isActive(); }

    void clear() { told().clear(); }

    // Everything told, in order.
    std::vector<Told> all() const { return told(); }

    // What was told of one kind, in order.
    std::vector<Told> events(QAccessible::Event type) const
    {
        std::vector<Told> found;
        for (const Told &event : told()) {
            if (event.type == type)
                found.push_back(event);
        }
        return found;
    }

    // Every text these events carry, what went and what came, in order.
    static QString texts(const std::vector<Told> &events)
    {
        QString all;
        for (const Told &event : events)
            all += event.removed + event.inserted;
        return all;
    }

private:
    static std::vector<Told> &told()
    {
        static std::vector<Told> events;
        return events;
    }

    static void record(QAccessibleEvent *event)
    {
        Told entry;
        entry.type = event->type();
        entry.object = event->object();
        if (event->object()) {
            entry.child = event->child();
        } else if (QAccessibleInterface *interface = event->accessibleInterface()) {
            entry.part = QAccessible::uniqueId(interface);
            if (event->type() == QAccessible::ObjectCreated && interface->parent())
                entry.parentChildCount = interface->parent()->childCount();
        }
        if (event->type() == QAccessible::StateChanged)
            entry.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
        switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto *text = static_cast<QAccessibleTextInsertEvent *>(event);
            entry.position = text->changePosition();
            entry.inserted = text->textInserted();
            entry.cursor = text->cursorPosition();
            break;
        }
        case QAccessible::TextRemoved: {
            const auto *text = static_cast<QAccessibleTextRemoveEvent *>(event);
            entry.position = text->changePosition();
            entry.removed = text->textRemoved();
            entry.cursor = text->cursorPosition();
            break;
        }
        case QAccessible::TextUpdated: {
            const auto *text = static_cast<QAccessibleTextUpdateEvent *>(event);
            entry.position = text->changePosition();
            entry.removed = text->textRemoved();
            entry.inserted = text->textInserted();
            entry.cursor = text->cursorPosition();
            break;
        }
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            entry.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
            break;
        default:
            break;
        }
        if (event->type() == QAccessible::TableModelChanged) {
            const auto *rows = static_cast<QAccessibleTableModelChangeEvent *>(event);
            entry.rows = rows->modelChangeType();
            entry.firstRow = rows->firstRow();
            entry.lastRow = rows->lastRow();
        }
        told().push_back(entry);
    }

    QPlatformAccessibility *m_platform;
    QAccessible::UpdateHandler m_before = nullptr;
};
