#pragma once

#include <QByteArray>
#include <QList>

#include <map>
#include <vector>

// Joins PDFs as Qt's PDF writer makes them (one cross-reference table, one page tree, objects of
// generation 0) into one document: the pages of every part in order, with the first part's document
// information and catalogue. Objects are renumbered and copied as they are: nothing is decoded or
// compressed again, so parts written side by side on several threads make one file cheaply.
//
// A join reads every part (where its objects are, and the references in their dictionaries) and
// then writes them out renumbered. Reading is most of the work and parts are read independently:
// parts written on several threads are best read there too, each as soon as it is written, so the
// join that follows only copies.
namespace PPdfJoin {

// One PDF read for joining. Cheap to copy (it shares the bytes it was read from).
class Part
{
public:
    struct Object
    {
        qsizetype start = 0; // offset of the body, just after "n 0 obj"
        qsizetype end = 0;   // offset of what follows the object
        // The references "n 0 R" in the dictionary (never in stream data): where their number
        // starts and ends, and the number.
        struct Reference
        {
            qsizetype start;
            qsizetype end;
            int number;
        };
        std::vector<Reference> references;
    };

    QByteArray bytes;
    qsizetype header = 0;          // the file's header: the bytes before the first object
    std::map<int, Object> objects; // by object number
    int size = 0;                  // object numbers are below it
    int root = 0;
    int info = 0;
    int pages = 0;
    QList<int> kids;
};

// Throws PStateError "A PDF part could not be read." when the bytes are not such a PDF.
Part read(const QByteArray &pdf);

// Throws PStateError "A PDF part could not be read." when a part is not such a PDF.
QByteArray join(const QList<QByteArray> &parts);
QByteArray join(const QList<Part> &parts);

} // namespace PPdfJoin
