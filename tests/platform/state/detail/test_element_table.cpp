/*
 * Drives PStateDetail::ElementTable with a seeded random mix of inserts and erases and compares it
 * after every kind of change with a std::map holding the same entries. Keys are provider pointers
 * made from addresses spaced by a fixed stride. Every 997 steps every possible key is probed, and
 * at the end size, forEach and takeAll must agree with the model. A second slot checks that erase
 * removes an entry only when given the very element stored under that key.
 */
#include "platform/state/detail/element_table.h"
#include "platform/state/provider.h"
#include "support/test_main.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>

// The container's table of elements against a plain map: inserts, lookups and removals in any
// order, also when many keys crowd into the same stretch of the table.

class TestElementTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void behavesLikeAMap_data();
    void behavesLikeAMap();
    void eraseNeedsTheElementItHolds();
};

namespace {

// A single provider backs every element; the table key comes from keyAt, not from this provider.
const Provider<int> provider{"provider", [](Ref &) { return 1; }};

std::shared_ptr<PStateDetail::ElementBase> makeElement()
{
    // Each call creates a new element, so every insert stores a distinct pointer that find and
    // erase can be compared against.
    return std::make_shared<PStateDetail::ProviderElement<int>>(provider, [](Ref &) { return 1; });
}

// Keys are only compared and hashed, never followed.
const ProviderBase *keyAt(quintptr address)
{
    return reinterpret_cast<const ProviderBase *>(address);
}

} // namespace

void TestElementTable::behavesLikeAMap_data()
{
    QTest::addColumn<quintptr>("stride"); // distance between neighbouring keys
    QTest::addColumn<int>("keys");
    // The two strides give key sets with different address spacing: adjacent small objects versus
    // objects a page and more apart.
    QTest::newRow("objects side by side") << quintptr(16) << 3000;
    QTest::newRow("scattered objects") << quintptr(4096 + 48) << 3000;
}

void TestElementTable::behavesLikeAMap()
{
    QFETCH(quintptr, stride);
    QFETCH(int, keys);
    // A fixed seed makes every run take the same sequence, so a failure reproduces.
    QRandomGenerator random(12345);
    PStateDetail::ElementTable table;
    std::map<const ProviderBase *, std::shared_ptr<PStateDetail::ElementBase>> model;
    const quintptr base = 0x10000;

    // Six steps per key: an unseen key is inserted, and a present key is erased with a chance of
    // two in three, so the table keeps growing and shrinking.
    for (int step = 0; step < keys * 6; ++step) {
        const ProviderBase *k = keyAt(base + stride * random.bounded(keys));
        const auto found = model.find(k);
        if (found == model.end()) {
            auto element = makeElement();
            table.insert(k, element);
            model.emplace(k, element);
        } else if (random.bounded(3) != 0) {
            // erase is given the element the model holds, the one stored under this key, so it
            // must report success.
            QVERIFY(table.erase(k, found->second.get()));
            model.erase(found);
        }
        // At step 0 and every 997th step all keys are probed, including ones never inserted or
        // already erased, which must give nullptr.
        if (step % 997 == 0) {
            for (int index = 0; index < keys; ++index) {
                const ProviderBase *probe = keyAt(base + stride * quintptr(index));
                const auto expected = model.find(probe);
                QCOMPARE(table.find(probe), expected == model.end() ? nullptr : expected->second.get());
            }
        }
    }
    QCOMPARE(table.size(), model.size());
    int visited = 0;
    // Together with the count below, this makes forEach visit each remaining entry once with the
    // element stored under its key.
    table.forEach([&](const ProviderBase *k, const std::shared_ptr<PStateDetail::ElementBase> &element) {
        ++visited;
        QCOMPARE(model.at(k), element);
    });
    QCOMPARE(size_t(visited), model.size());

    // takeAll returns every entry and leaves the table empty, so even a key that was present finds
    // nothing afterwards.
    const auto all = table.takeAll();
    QCOMPARE(all.size(), model.size());
    QCOMPARE(table.size(), size_t(0));
    // If the model ended empty there is no remaining key, so the base address is probed instead.
    QCOMPARE(table.find(model.empty() ? keyAt(base) : model.begin()->first), nullptr);
}

void TestElementTable::eraseNeedsTheElementItHolds()
{
    PStateDetail::ElementTable table;
    const auto held = makeElement();
    const auto other = makeElement();
    table.insert(keyAt(0x4000), held);
    QVERIFY(!table.erase(keyAt(0x4000), other.get())); // a newer element under the same provider stays
    // A key never inserted cannot be erased, even with an element the table holds under another
    // key.
    QVERIFY(!table.erase(keyAt(0x8000), held.get()));
    QCOMPARE(table.find(keyAt(0x4000)), held.get());
    // Only the matching pair of key and element removes the entry.
    QVERIFY(table.erase(keyAt(0x4000), held.get()));
    QCOMPARE(table.find(keyAt(0x4000)), nullptr);
    QCOMPARE(table.size(), size_t(0));
}

P_TEST_GUILESS_MAIN(TestElementTable)
#include "test_element_table.moc"
