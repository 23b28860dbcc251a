/*
 * Takes apart PDFs with one cross-reference table and puts several of them together as one. read()
 * finds the last startxref, parses the table and trailer into a Part holding the original bytes,
 * where each object's body lies, and where each reference in each dictionary lies. join() then
 * copies those bodies in byte order, swapping each reference's digits for a new number, and writes
 * a new table and trailer. Every Part must come from read(), since join() relies on its offsets
 * pointing into its bytes.
 */
#include "platform/plugins/pdf_join.h"

#include "platform/errors/exceptions.h"

#include <QString>

#include <functional>
#include <limits>
#include <vector>

namespace {

using Part = PPdfJoin::Part;

// Every failure to parse, in read() and in join(), ends here with the same PStateError.
[[noreturn]] void unreadable()
{
    throw PStateError(QStringLiteral("A PDF part could not be read."));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordCharacter(char c)
{
    // Used to reject a match that carries on as a longer word, such as "/Rootx" for "/Root" or
    // "Rx" for "R".
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The number written in bytes[from, to), or -1 when it is not a plain unsigned number.
qint64 numberIn(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    // At most 15 digits, so value stays well below the qint64 limit; an empty range also gives -1.
    if (from >= to || to - from > 15)
        return -1;
    qint64 value = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (!isDigit(bytes.at(i)))
            return -1;
        value = value * 10 + (bytes.at(i) - '0');
    }
    return value;
}

// The first "n 0 R" after `key` (a name such as "/Root") within bytes[from, to); 0 when there is none.
int referenceAfter(const QByteArray &bytes, qsizetype from, qsizetype to, const char *key)
{
    const QByteArray name(key);
    for (qsizetype at = bytes.indexOf(name, from); at >= 0 && at < to; at = bytes.indexOf(name, at + 1)) {
        qsizetype i = at + name.size();
        if (i < to && isWordCharacter(bytes.at(i)))
            continue; // a longer name
        while (i < to && isSpace(bytes.at(i)))
            ++i;
        const qsizetype digits = i;
        while (i < to && isDigit(bytes.at(i)))
            ++i;
        const qint64 number = numberIn(bytes, digits, i);
        const qsizetype afterNumber = i;
        while (i < to && isSpace(bytes.at(i)))
            ++i;
        // Only the first whole match of the key counts: if it is followed by anything other than
        // "n 0 R" with n > 0, such as a direct dictionary or "5 1 R", the result is 0 and later
        // matches are not tried.
        if (number <= 0 || i == afterNumber || i >= to || bytes.at(i) != '0')
            return 0;
        const qsizetype afterZero = ++i;
        while (i < to && isSpace(bytes.at(i)))
            ++i;
        // The white space required after the "0" rejects, for example, "5 01 R".
        if (i == afterZero || i >= to || bytes.at(i) != 'R' || number > std::numeric_limits<int>::max())
            return 0;
        return int(number);
    }
    return 0;
}

// Where the dictionary of a body ends: at its "stream" keyword, else at the body's end.
qsizetype dictionaryEnd(const QByteArray &bytes, qsizetype start, qsizetype end)
{
    // A "stream" preceded by 'd' is the tail of "endstream" and is skipped; the keyword counts
    // only when a line break follows and that byte still lies inside the body.
    for (qsizetype at = bytes.indexOf("stream", start); at >= 0 && at + 6 < end; at = bytes.indexOf("stream", at + 6)) {
        const char after = bytes.at(at + 6);
        if ((after == '\n' || after == '\r') && (at == start || bytes.at(at - 1) != 'd'))
            return at;
    }
    return end;
}

// The references "n 0 R" in bytes[start, end): digits not preceded by a word character or a dot,
// white space, "0", white space, "R" not followed by a word character.
std::vector<Part::Object::Reference> referencesIn(const QByteArray &bytes, qsizetype start, qsizetype end)
{
    std::vector<Part::Object::Reference> references;
    const char *data = bytes.constData();
    // Each 'R' is matched backwards: white space, '0', white space, digits. In "/Parent 12 0 R"
    // the digits "12" give start and end around them and number 12; "3.12 0 R" is rejected by the
    // dot check.
    for (qsizetype r = start; r < end; ++r) {
        if (data[r] != 'R' || (r + 1 < end && isWordCharacter(data[r + 1])))
            continue;
        qsizetype i = r - 1;
        const qsizetype spaceAfterZero = i;
        while (i >= start && isSpace(data[i]))
            --i;
        if (i == spaceAfterZero || i < start || data[i] != '0')
            continue;
        --i;
        const qsizetype spaceAfterNumber = i;
        while (i >= start && isSpace(data[i]))
            --i;
        if (i == spaceAfterNumber || i < start || !isDigit(data[i]))
            continue;
        const qsizetype numberEnd = i + 1;
        while (i >= start && isDigit(data[i]))
            --i;
        const qsizetype numberStart = i + 1;
        if (i >= start && (isWordCharacter(data[i]) || data[i] == '.'))
            continue;
        const qint64 number = numberIn(bytes, numberStart, numberEnd);
        if (number < 0 || number > std::numeric_limits<int>::max())
            continue;
        references.push_back({numberStart, numberEnd, int(number)});
    }
    return references;
}

const Part::Object &objectOf(const Part &part, int number)
{
    const auto found = part.objects.find(number);
    if (found == part.objects.end())
        unreadable();
    return found->second;
}

// Appends the object's body with every reference renumbered.
void appendRenumbered(QByteArray &out, const Part &part, const Part::Object &object,
                      const std::function<int(int)> &number)
{
    // The references come in ascending order, as referencesIn() scans forward, so copied only
    // moves ahead; bytes between references, stream data included, are copied unchanged.
    qsizetype copied = object.start;
    for (const Part::Object::Reference &reference : object.references) {
        out.append(part.bytes.constData() + copied, reference.start - copied);
        out += QByteArray::number(number(reference.number));
        copied = reference.end;
    }
    out.append(part.bytes.constData() + copied, object.end - copied);
}

} // namespace

namespace PPdfJoin {

Part read(const QByteArray &bytes)
{
    Part part;
    part.bytes = bytes;
    // The last startxref is the one at the end of the file.
    const qsizetype startxref = bytes.lastIndexOf("startxref");
    if (startxref < 0)
        unreadable();
    bool ok = false;
    // The offset is read from the first line within the 24 bytes after "startxref" (9 bytes long),
    // and it must point before that keyword, at "xref".
    const qsizetype xref = bytes.mid(startxref + 9, 24).trimmed().split('\n').first().trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= startxref || !bytes.mid(xref, 4).startsWith("xref"))
        unreadable();

    // Subsections of "first count" followed by count entries "offset generation n|f".
    const qsizetype trailer = bytes.indexOf("trailer", xref);
    if (trailer < 0)
        unreadable();
    QList<QByteArray> tokens;
    for (qsizetype i = xref + 4; i < trailer;) {
        while (i < trailer && isSpace(bytes.at(i)))
            ++i;
        qsizetype end = i;
        while (end < trailer && !isSpace(bytes.at(end)))
            ++end;
        if (end > i)
            tokens.append(bytes.mid(i, end - i));
        i = end;
    }
    std::map<qsizetype, int> byOffset;
    // The tokens are a subsection "first count" and then count triples. With "0 3, 0000000000
    // 65535 f, 0000000015 00000 n, 0000000080 00000 n" byOffset becomes {15: 1, 80: 2}; free
    // entries are skipped.
    for (qsizetype i = 0; i + 1 < tokens.size();) {
        const int first = tokens.at(i).toInt();
        const int count = tokens.at(i + 1).toInt();
        i += 2;
        for (int entry = 0; entry < count; ++entry, i += 3) {
            if (i + 2 >= tokens.size())
                unreadable();
            if (tokens.at(i + 2) == "n") {
                const qsizetype offset = tokens.at(i).toLongLong();
                if (offset <= 0 || offset >= xref)
                    unreadable();
                byOffset[offset] = first + entry;
            }
        }
    }

    {
        const QByteArray sizeKey("/Size");
        const qsizetype at = bytes.indexOf(sizeKey, trailer);
        qsizetype i = at + sizeKey.size();
        while (at >= 0 && i < startxref && isSpace(bytes.at(i)))
            ++i;
        qsizetype end = i;
        while (at >= 0 && end < startxref && isDigit(bytes.at(end)))
            ++end;
        const qint64 size = at >= 0 && at < startxref ? numberIn(bytes, i, end) : -1;
        // A missing, zero or oversized /Size leaves size 0, and the check below then fails the
        // read.
        part.size = size > 0 && size <= std::numeric_limits<int>::max() / 2 ? int(size) : 0;
    }
    part.root = referenceAfter(bytes, trailer, startxref, "/Root");
    // The information dictionary is optional and stays 0 when absent; the catalogue is required.
    part.info = referenceAfter(bytes, trailer, startxref, "/Info");
    if (part.size <= 0 || part.root <= 0)
        unreadable();

    // Each object runs from its "n 0 obj" to the next object or the cross-reference table.
    if (byOffset.empty())
        unreadable();
    // Everything before the lowest object offset is kept as the file's header; join() copies only
    // the first part's.
    part.header = byOffset.begin()->first;
    // Offsets are in ascending order, so each object ends where the next begins and the last ends
    // at the table. Each must start with exactly "n 0 obj" for its own number, with n below size.
    for (auto at = byOffset.begin(); at != byOffset.end(); ++at) {
        const auto [offset, number] = *at;
        if (number >= part.size)
            unreadable();
        const auto next = std::next(at);
        const qsizetype end = next == byOffset.end() ? xref : next->first;
        const QByteArray header = QByteArray::number(number) + " 0 obj";
        if (end - offset < header.size() || bytes.mid(offset, header.size()) != header)
            unreadable();
        Part::Object object;
        object.start = offset + header.size();
        object.end = end;
        // References are collected only up to "stream", so byte patterns in stream data that look
        // like "1 0 R" are never renumbered.
        object.references = referencesIn(bytes, object.start, dictionaryEnd(bytes, object.start, end));
        part.objects.emplace(number, std::move(object));
    }

    const Part::Object &catalog = objectOf(part, part.root);
    part.pages = referenceAfter(bytes, catalog.start, catalog.end, "/Pages");
    if (part.pages <= 0)
        unreadable();
    const Part::Object &pages = objectOf(part, part.pages);
    // /Kids is looked for from the start of the page tree; its array must close inside that
    // object, and only white space may lie between the name and '['.
    const qsizetype kids = bytes.indexOf("/Kids", pages.start);
    const qsizetype open = kids < 0 ? -1 : bytes.indexOf('[', kids);
    const qsizetype close = open < 0 ? -1 : bytes.indexOf(']', open);
    if (kids < 0 || close < 0 || close >= pages.end)
        unreadable();
    for (qsizetype i = kids + 5; i < open; ++i) {
        if (!isSpace(bytes.at(i)))
            unreadable();
    }
    for (const Part::Object::Reference &reference : referencesIn(bytes, open + 1, close))
        part.kids.append(reference.number);
    return part;
}

QByteArray join(const QList<QByteArray> &parts)
{
    QList<Part> read;
    for (const QByteArray &bytes : parts)
        read.append(PPdfJoin::read(bytes));
    return join(read);
}

QByteArray join(const QList<Part> &parts)
{
    // An empty list gives empty bytes; a single part is returned as it came, unrenumbered.
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1)
        return parts.first().bytes;

    qsizetype total = 0;
    for (const Part &part : parts)
        total += part.bytes.size();

    // New numbers: 1 the document information, 2 the catalogue, 3 the page tree, then the objects of
    // each part in turn; each part's own catalogue, page tree and information are left out.
    constexpr int kInfo = 1;
    constexpr int kCatalog = 2;
    constexpr int kPages = 3;
    QList<int> bases;
    // A part's object n becomes bases[i] + n. For two parts of size 10 and 8 the bases are 3 and
    // 13 and next is 21; object 4 becomes 7 in the first part and 17 in the second. Since n is at
    // least 1, no object lands on 1 to 3.
    int next = kPages;
    for (const Part &part : parts) {
        bases.append(next);
        next += part.size;
    }
    const auto numbering = [&](int index) {
        return std::function<int(int)>([&parts, &bases, index](int old) {
            // Each part's own page tree maps to 3, so the /Parent of every page, in any part,
            // points at the joined tree.
            return old == parts.at(index).pages ? kPages : bases.at(index) + old;
        });
    };

    const Part &first = parts.first();
    QByteArray out;
    out.reserve(total + 4096 + 20 * qsizetype(next));
    out += first.bytes.left(first.header);
    // Indexed by new number, holding the offset of each written object, or -1 for a number never
    // written.
    std::vector<qsizetype> written(std::size_t(next) + 1, -1);
    const auto begin = [&](int number) {
        written[std::size_t(number)] = out.size();
        out += QByteArray::number(number);
        out += " 0 obj";
    };

    // Only the first part's information and catalogue are kept, as objects 1 and 2; renumbering
    // points the catalogue's /Pages at 3.
    if (first.info > 0) {
        begin(kInfo);
        appendRenumbered(out, first, objectOf(first, first.info), numbering(0));
    }
    begin(kCatalog);
    appendRenumbered(out, first, objectOf(first, first.root), numbering(0));

    // The page tree: the first part's with every part's pages as its kids and their count.
    QByteArray kids;
    int pageCount = 0;
    for (int index = 0; index < parts.size(); ++index) {
        for (const int kid : parts.at(index).kids) {
            kids += QByteArray::number(bases.at(index) + kid) + " 0 R\n";
            ++pageCount;
        }
    }
    QByteArray pages;
    // The first part's page tree is renumbered, then its whole /Kids array is replaced and its
    // /Count set to the total, but only where digits follow /Count.
    appendRenumbered(pages, first, objectOf(first, first.pages), numbering(0));
    const qsizetype kidsAt = pages.indexOf("/Kids");
    const qsizetype kidsEnd = pages.indexOf(']', kidsAt);
    if (kidsAt < 0 || kidsEnd < 0)
        unreadable();
    pages.replace(kidsAt, kidsEnd + 1 - kidsAt, "/Kids [\n" + kids + "]");
    const qsizetype countAt = pages.indexOf("/Count");
    if (countAt >= 0) {
        qsizetype i = countAt + 6;
        while (i < pages.size() && isSpace(pages.at(i)))
            ++i;
        qsizetype end = i;
        while (end < pages.size() && isDigit(pages.at(end)))
            ++end;
        if (end > i)
            pages.replace(countAt, end - countAt, "/Count " + QByteArray::number(pageCount));
    }
    begin(kPages);
    out += pages;

    for (int index = 0; index < parts.size(); ++index) {
        const Part &part = parts.at(index);
        const std::function<int(int)> number = numbering(index);
        // The objects already written as 1 to 3 are left out; the rest follow in ascending old
        // number, so new numbers ascend too.
        for (const auto &[old, object] : part.objects) {
            if (old == part.root || old == part.pages || old == part.info)
                continue;
            begin(number(old));
            appendRenumbered(out, part, object, number);
        }
    }

    int size = 0;
    // The size is the highest number written plus one; with two parts of size 10 and 8 and all
    // objects present, that is 21.
    for (int number = int(written.size()) - 1; number > 0 && size == 0; --number) {
        if (written[std::size_t(number)] >= 0)
            size = number + 1;
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n";
    out += "0000000000 65535 f \n";
    // Numbers never written, such as 1 with no information dictionary or gaps in a part's
    // numbering, become free entries; offsets are padded to ten digits.
    for (int number = 1; number < size; ++number) {
        const qsizetype offset = written[std::size_t(number)];
        if (offset < 0)
            out += "0000000000 65535 f \n";
        else
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n";
    if (first.info > 0)
        out += "/Info 1 0 R\n";
    out += "/Root 2 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace PPdfJoin
