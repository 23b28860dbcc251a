#pragma once

#include "platform/errors/exceptions.h"

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace PStateDetail {
// Values of a type without operator== count as always different: a change is never missed.
template<typename T>
bool stateValuesEqual(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}
} // namespace PStateDetail

// The state of an asynchronous provider: loading, data or error.
//
// A loading state may carry the value (and error) of before: after an invalidation the provider
// reloads while the old value stays readable (isRefreshing()). An error state that follows such a
// reload keeps the old value too. After a watched input changed the provider starts from plain
// loading, without a value.
//
// Screens decide in this order: isLoading() (maybe with value() still shown), hasError(), value().
template<typename T>
class AsyncValue
{
public:
    enum class Kind { Loading, Data, Error };

    // Plain loading.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }

    static AsyncValue data(T value)
    {
        AsyncValue result;
        result.m_kind = Kind::Data;
        result.m_value.emplace(std::move(value));
        return result;
    }

    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue result;
        result.m_kind = Kind::Error;
        result.m_error = std::move(error);
        return result;
    }

    template<typename E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
    static AsyncValue error(E &&error)
    {
        return AsyncValue::error(std::make_exception_ptr(std::forward<E>(error)));
    }

    // This state with what `previous` held: a loading state keeps the previous value and error,
    // an error state keeps the previous value. A data state is returned unchanged.
    AsyncValue withPrevious(const AsyncValue &previous) const
    {
        AsyncValue result = *this;
        if (m_kind == Kind::Data)
            return result;
        if (!result.m_value)
            result.m_value = previous.m_value;
        if (m_kind == Kind::Loading && !result.m_error)
            result.m_error = previous.m_error;
        return result;
    }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::Loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }
    // Loading while an older value or error is still there.
    bool isRefreshing() const { return isLoading() && (hasValue() || hasError()); }

    const std::optional<T> &value() const { return m_value; }
    const std::optional<T> &valueOrNull() const { return m_value; }
    // The value; rethrows the error of an error state without value; PStateError while loading
    // without value.
    const T &requireValue() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw PStateError(QStringLiteral("AsyncValue has no value yet"));
    }

    std::exception_ptr error() const { return m_error; }

    // Same kind, equal values, and the very same error object.
    bool operator==(const AsyncValue &other) const
    {
        if (m_kind != other.m_kind || m_error != other.m_error || m_value.has_value() != other.m_value.has_value())
            return false;
        return !m_value || PStateDetail::stateValuesEqual(*m_value, *other.m_value);
    }

private:
    Kind m_kind = Kind::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};
