#pragma once

#include <functional>
#include <memory>

class ProviderBase;
class ProviderFamilyBase;
namespace PStateDetail {
class ElementBase;
}

// Replaces how a provider (or every member of a family) is built in one container. Made by the
// providers' overrideWith…() methods and handed to the ProviderContainer constructor.
class ProviderOverride
{
public:
    using ElementPtr = std::shared_ptr<PStateDetail::ElementBase>;
    using ElementFactory = std::function<ElementPtr(const ProviderBase &provider)>;

    // Replaces one provider.
    ProviderOverride(const ProviderBase *provider, ElementFactory factory);
    // Replaces every member of a family (a member's own override still wins).
    ProviderOverride(const ProviderFamilyBase *family, ElementFactory factory);

    // The replaced provider or family, for lookups by their base addresses.
    const void *target() const { return m_target; }
    ElementPtr createElement(const ProviderBase &provider) const
    {
        return m_factory(provider);
    }

private:
    const void *m_target;
    ElementFactory m_factory;
    std::shared_ptr<const void> m_pin; // a family member stays while an override names it
};
