#pragma once

#include <QAccessibleWidget>
#include <QHash>

// What assistive technology sees of a widget that paints several controls of its own (the segments
// of a segmented button, the entries of a navigation bar, the cards of a list): the widget, and
// each part as a child of it (after the widget's own child widgets that show) with a role, its name,
// whether it is the current one and a press action, as Qt's tab bar shows its tabs. A subclass
// tells how many parts there are, what each is called, where it lies, which is current and what
// pressing one does.
//
// The focused part of a focused widget is the focused child (the current one, unless the widget
// moves the keyboard among its parts apart from the current one, as a navigation bar does), so a
// screen reader announces the part, not only the widget: announceCurrent() and announceFocus()
// tell assistive technology when it changes. Where the parts are the stops (radio buttons, page
// tabs), they alone take the focus: the widget around them is no focusable pane of its own.
//
// A part's interface, once handed out, stays that part's: a widget whose parts come and go (the
// rows of a list) tells of it through partsInserted(), partsRemoved(), partsChanged() and
// partsReset(). The interfaces of later parts move with them, those of parts that went are dropped
// (a reader that kept one finds it gone, never naming another part), and assistive technology
// hears of the change in what Qt's AT-SPI bridge passes on intact: each part that came as a child
// added at its own index, each part a reader held that went as a child removed, a renamed part as
// renamed. Nothing of it costs more than following the interfaces handed out while no assistive
// technology listens.
class PAccessibleParts : public QAccessibleWidget
{
public:
    PAccessibleParts(QWidget *widget, QAccessible::Role role, QAccessible::Role partRole);
    ~PAccessibleParts() override;

    virtual int partCount() const = 0;
    virtual QString partName(int index) const = 0;
    // In the widget's coordinates.
    virtual QRect partRect(int index) const = 0;
    virtual bool isPartCurrent(int index) const = 0;
    // What a click on the part does.
    virtual void pressPart(int index) = 0;
    // Whether the current part shows as checked (a choice) or as selected (a page tab).
    virtual bool partsCheckable() const { return partRole() == QAccessible::RadioButton; }
    // The part the keyboard is on while the widget has the focus; -1 for none.
    virtual int focusedPart() const { return currentPart(); }
    // Whether the parts take the focus themselves, not the widget (radio buttons, page tabs); not
    // so for a list, which takes the focus as a list with a focused item in it, or a text with a
    // focused link in it.
    bool partsAreStops() const { return m_partRole == QAccessible::RadioButton || m_partRole == QAccessible::PageTab; }

    QAccessible::Role partRole() const { return m_partRole; }
    // -1 when none is current.
    int currentPart() const;
    // The child index of a part: after the child widgets shown.
    int childIndexOfPart(int part) const;
    // Whether a child widget of the widget shows to assistive technology, before the parts: every
    // one Qt lists, unless a subclass leaves out what is no control nor content of its own (a list's
    // scroll bars, a viewport with nothing in it).
    virtual bool showsChildWidget(const QWidget *child) const;

    // The widget's own name, else the name of its current part (as a tab bar's).
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    // The focused part while the widget has the focus.
    QAccessibleInterface *focusChild() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // Tells assistive technology that the current part of `widget` changed from `previous` (-1:
    // none): its checked or selected state, and the focus, when the widget has it. Cheap when no
    // assistive technology listens.
    static void announceCurrent(QWidget *widget, int previous, int current);
    // Tells assistive technology, once the events already posted have run (Qt's own word of the
    // widget's focus among them), that the focused `widget`'s focus lies on its focused part.
    static void announceFocus(QWidget *widget);

    // Parts `first` to `last` of `widget` came, before the part that was at `first` (its parts
    // now count them).
    static void partsInserted(QWidget *widget, int first, int last);
    // Parts `first` to `last` of `widget` went (its parts no longer count them).
    static void partsRemoved(QWidget *widget, int first, int last);
    // What parts `first` to `last` of `widget` show changed (their names).
    static void partsChanged(QWidget *widget, int first, int last);
    // Every part of `widget` may be another one now: told as the removal of every part a reader
    // held and the insertion of every part there is. Where only some parts changed, tell of those.
    static void partsReset(QWidget *widget);

private:
    QAccessibleInterface *part(int index) const;
    // The interfaces of the child widgets shown, in Qt's order.
    QList<QAccessibleInterface *> widgetChildren() const;
    enum class Change { inserted, removed, changed, reset };
    void followParts(Change change, int first, int last);
    void announceInserted(int first, int last);
    static void tell(QWidget *widget, Change change, int first, int last);

    QAccessible::Role m_partRole;
    mutable QHash<int, QAccessible::Id> m_parts;
    // While a part that came is told of: the child count a reader's bridge reads as its index.
    int m_countTold = -1;
};
