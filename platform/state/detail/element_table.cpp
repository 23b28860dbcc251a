/*
 * Keeps a container's elements in one open-addressed array keyed by provider address. home() picks
 * a start slot from the address, and find and insert walk forward one slot at a time, wrapping at
 * the end. erase fills the gap it leaves by pulling later entries of the same run back. insert
 * doubles the array before it would become more than half full.
 */
#include "platform/state/detail/element_table.h"

#include "platform/state/detail/element_base.h"

#include <utility>

namespace PStateDetail {

size_t ElementTable::home(const ProviderBase *provider) const
{
    // Fibonacci hashing of the address: neighbouring objects spread over the whole table.
    const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(provider));
    return size_t((bits * 0x9E3779B97F4A7C15ull) >> 20) & mask();
}

ElementBase *ElementTable::find(const ProviderBase *provider) const
{
    // Before the first insert there are no slots at all, so the probe below must not run.
    if (m_size == 0)
        return nullptr;
    // The probe stops at the provider or at the first empty slot; the table is at most half full,
    // so an empty slot always exists.
    for (size_t index = home(provider);; index = (index + 1) & mask()) {
        const Slot &slot = m_slots[index];
        if (slot.provider == provider)
            return slot.element.get();
        if (!slot.provider)
            return nullptr;
    }
}

void ElementTable::insert(const ProviderBase *provider, std::shared_ptr<ElementBase> element)
{
    // With 16 slots and 8 entries, the ninth insert sees 18 > 16 and doubles to 32 first; the
    // first insert grows an empty table to 16.
    if ((m_size + 1) * 2 > m_slots.size())
        grow();
    size_t index = home(provider);
    while (m_slots[index].provider)
        index = (index + 1) & mask();
    m_slots[index] = Slot{provider, std::move(element)};
    ++m_size;
}

bool ElementTable::erase(const ProviderBase *provider, const ElementBase *element)
{
    if (m_size == 0)
        return false;
    size_t index = home(provider);
    while (m_slots[index].provider != provider) {
        if (!m_slots[index].provider)
            return false;
        index = (index + 1) & mask();
    }
    if (m_slots[index].element.get() != element)
        return false;
    // The element is held here until the function returns, after the run has been repaired.
    const std::shared_ptr<ElementBase> removed = std::move(m_slots[index].element);
    m_slots[index].provider = nullptr;
    --m_size;
    // Moves later entries of the run back, so that no lookup stops early at the hole.
    size_t hole = index;
    for (size_t next = (hole + 1) & mask(); m_slots[next].provider; next = (next + 1) & mask()) {
        const size_t wanted = home(m_slots[next].provider);
        // The entry may fill the hole unless its home lies cyclically in (hole, next].
        const bool homeAfterHole = hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
        // With 16 slots, hole 14 and an entry at slot 1, the entry stays if its home is 15, 0 or
        // 1, and moves into slot 14 if its home is 14.
        if (homeAfterHole)
            continue;
        m_slots[hole] = std::move(m_slots[next]);
        m_slots[next].provider = nullptr;
        hole = next;
    }
    return true;
}

std::vector<std::shared_ptr<ElementBase>> ElementTable::takeAll()
{
    std::vector<std::shared_ptr<ElementBase>> elements;
    elements.reserve(m_size);
    // The slots are swapped out first, so the table is already empty while the elements are
    // gathered.
    for (Slot &slot : std::exchange(m_slots, {})) {
        if (slot.provider)
            elements.push_back(std::move(slot.element));
    }
    m_size = 0;
    return elements;
}

void ElementTable::grow()
{
    // The length starts at 16 and doubles, so it stays a power of two and mask() keeps working.
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(m_slots.empty() ? 16 : m_slots.size() * 2));
    // insert counts every moved entry again.
    m_size = 0;
    for (Slot &slot : old) {
        if (slot.provider)
            insert(slot.provider, std::move(slot.element));
    }
}

} // namespace PStateDetail
