#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ProviderBase;

namespace PStateDetail {

class ElementBase;

// The elements of one container by their provider: open addressing with linear probing over one
// array, so a lookup touches one slot (or a few neighbours) instead of a chain of nodes. With
// thousands of providers alive the lookup is a large part of invalidate() and listen().
class ElementTable
{
public:
    ElementBase *find(const ProviderBase *provider) const;
    // The provider must not be in the table yet.
    void insert(const ProviderBase *provider, std::shared_ptr<ElementBase> element);
    // Removes the provider's entry when it holds `element`; false when it does not.
    bool erase(const ProviderBase *provider, const ElementBase *element);
    // Every element, the table left empty.
    std::vector<std::shared_ptr<ElementBase>> takeAll();

    template<typename Visit>
    void forEach(Visit visit) const
    {
        for (const Slot &slot : m_slots) {
            if (slot.provider)
                visit(slot.provider, slot.element);
        }
    }

    size_t size() const { return m_size; }

private:
    struct Slot
    {
        const ProviderBase *provider = nullptr;
        std::shared_ptr<ElementBase> element;
    };

    size_t home(const ProviderBase *provider) const;
    size_t mask() const { return m_slots.size() - 1; }
    void grow();

    std::vector<Slot> m_slots; // a power of two long, at most half full
    size_t m_size = 0;
};

} // namespace PStateDetail
