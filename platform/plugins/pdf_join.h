#pragma once

#include <QByteArray>
#include <QList>

// Joins PDFs as Qt's PDF writer makes them (one cross-reference table, one page tree, objects of
// generation 0) into one document: the pages of every part in order, with the first part's document
// information and catalogue. Objects are renumbered and copied as they are: nothing is decoded or
// compressed again, so parts written side by side on several threads make one file cheaply.
namespace PPdfJoin {

// Throws PStateError "A PDF part could not be read." when a part is not such a PDF.
QByteArray join(const QList<QByteArray> &parts);

} // namespace PPdfJoin
