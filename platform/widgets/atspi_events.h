#pragma once

class QObject;

// What Qt 6.4's AT-SPI bridge does not pass on to a screen reader, sent on the bridge's own
// connection to the accessibility bus, as the bridge would send it (the same sender and object
// path, so a reader takes it for the object it knows):
// - a change of the expanded state: the bridge tells a state change only of the checked, active
//   and enabled states, so a control that opens and closes a section would change silently;
// - a new description, with its text: the bridge tells a description change carrying the object
//   instead, which libatspi cannot read as text and Orca cannot say.
// Each reads what it tells from the object's accessible interface, so call it after the change.
// Nothing is sent while Qt's accessibility is off or the bridge has no connection (no desktop
// accessibility bus, another platform). Cheap: a signal on the bus, which delivers it only to a
// client that listens for it.
namespace PAtspiEvents {

// Tells that `object`'s interface is now expanded or collapsed (as its state says): the collapsed
// state, then the expanded state, each as it now is, so that a client's cached states hold both.
void tellExpanded(QObject *object);

// Tells `object`'s new description with its text.
void tellDescription(QObject *object);

} // namespace PAtspiEvents
