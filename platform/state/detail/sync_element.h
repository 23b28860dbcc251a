/*
 * performBuild runs the subclass's compute inside a BuildingScope and catches whatever it throws.
 * It publishes the outcome through setValue or setError, but only while the build's RefState is
 * still mounted. ProviderElement supplies compute from its stored build function. The first
 * outcome is stored silently; later ones are announced as onChange(previous, current) or onError.
 */
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/detail/element_base.h"
#include "platform/state/ref.h"

#include <functional>
#include <optional>

namespace PStateDetail {

// The state of a synchronous provider or notifier: a value, or the error its build threw (a read
// rethrows it). Listeners hear of a new value only when it differs from the old one.
template<typename T>
class SyncElement : public ElementBase
{
public:
    using ElementBase::ElementBase;
    using State = T;

    // Returns a copy. valueRef throws instead when the last build failed or nothing was built yet.
    T read() const { return valueRef(); }

    const T &valueRef() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw PStateError(name() + QStringLiteral(" has no value yet"));
        return *m_value;
    }

    // The current value, or nullptr after a failed build.
    const T *statePointer() const { return m_error || !m_value ? nullptr : &*m_value; }

    void setValue(T value)
    {
        if (isDisposed())
            return;
        // An equal value is dropped only when a good value is already held. After an error m_value
        // is empty, so any value gets stored and announced.
        if (m_value && !m_error && stateValuesEqual(*m_value, value))
            return;
        std::optional<T> previous;
        // After an error, previous stays empty, so onChange receives nullptr as the previous
        // value.
        if (!m_error)
            previous = std::move(m_value);
        m_value.emplace(std::move(value));
        m_error = nullptr;
        if (!m_initialised)
            return; // the first value is nobody's news
        // The lambda captures its own copies, so the values it reports do not follow later changes
        // of m_value.
        this->announce([this, previous = std::move(previous), current = *m_value](Audience audience) {
            this->tell(audience, [&](Listener &listener) {
                if (listener.onChange)
                    listener.onChange(previous ? &*previous : nullptr, &current);
            });
        });
    }

protected:
    virtual T compute(Ref &ref) = 0;

    void performBuild(RebuildReason reason, const std::shared_ptr<RefState> &state) final
    {
        Q_UNUSED(reason)
        Ref ref(state);
        std::optional<T> value;
        std::exception_ptr error;
        try {
            BuildingScope building(*this);
            value.emplace(compute(ref));
        } catch (...) {
            error = std::current_exception();
        }
        // A build whose Ref was unmounted meanwhile (retired by a rebuild or disposal) discards
        // its result.
        if (state->mounted) {
            if (value)
                setValue(std::move(*value));
            else
                setError(error);
        }
        // Set only after publishing, so the first build's outcome is silent and every later one is
        // announced.
        m_initialised = true;
    }

private:
    void setError(std::exception_ptr error)
    {
        // Every failure is announced, even a repeated one; the value is cleared so statePointer
        // returns nullptr.
        m_error = std::move(error);
        m_value.reset();
        if (!m_initialised)
            return;
        this->announce([this](Audience audience) {
            this->tell(audience, [](Listener &listener) {
                if (listener.onError)
                    listener.onError();
            });
        });
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_initialised = false;
};

template<typename T>
class ProviderElement final : public SyncElement<T>
{
public:
    ProviderElement(const ProviderBase &provider, std::function<T(Ref &)> build)
        : SyncElement<T>(provider)
        , m_build(std::move(build))
    {
    }

protected:
    T compute(Ref &ref) override { return m_build(ref); }

private:
    std::function<T(Ref &)> m_build;
};

} // namespace PStateDetail
