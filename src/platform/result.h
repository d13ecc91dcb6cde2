// The one way a failure travels between the layers: a function that can fail
// returns a Result, which holds either its value or a Failure, the text that
// says what failed (the file and the cause) in words a user can read.
// `Result<void>` is the form for a step that has no value.
#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace brindle {

// Why something failed. The text is what the journal and the user read.
struct Failure {
    std::string text;
};

template <typename T>
class [[nodiscard]] Result {
public:
    // Implicit, so that a function can `return value;` or `return Failure{...};`.
    template <typename U = T>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok() (else the process stops: a caller's mistake).
    T& value() & { return *get(); }
    const T& value() const& { return *get(); }
    T&& value() && { return std::move(*get()); }
    // The value, or `fallback` when this holds a failure.
    T value_or(T fallback) const& { return ok() ? *get() : std::move(fallback); }
    T* operator->() { return get(); }
    const T* operator->() const { return get(); }
    T& operator*() & { return *get(); }
    const T& operator*() const& { return *get(); }

    // The failure's text; empty when ok().
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).text;
    }
    // The failure itself, to pass on: `return result.failure();`. Only when !ok().
    Failure failure() const {
        if (ok()) std::abort();
        return std::get<1>(state_);
    }

private:
    T* get() {
        if (!ok()) std::abort();
        return &std::get<0>(state_);
    }
    const T* get() const {
        if (!ok()) std::abort();
        return &std::get<0>(state_);
    }

    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), error_(std::move(failure.text)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    Failure failure() const { return Failure{error_}; }

private:
    bool failed_ = false;
    std::string error_;
};

// A step without a value that succeeded or failed.
using Status = Result<void>;

}  // namespace brindle
