#pragma once

#include <QObject>
#include <concepts>
#include <type_traits>
#include <utility>

#include <QCoroTask>

#include "platform/app_error.h"

// The one way to start a flow that nobody awaits: it belongs to `owner`, and what it ends
// with is taken on the UI thread only while the owner exists (the flow itself stops at its
// next scope check, see screens/async_scope.h).
//
//     startOwnedFlow(this, loadDocuments());                       // shows its own failures
//     startOwnedFlow(this, std::move(task), [this](const AppError& e) { return m_ui.showError(e); });
//     startOwnedFlow(this, saveSavedFilters(), failureNotShown);  // retried by the next query
//
// A flow that returns a Result must be given the display its failure goes to; a Cancelled
// failure goes nowhere, since the user or the owner asked for it. The display may be a plain
// callable or a coroutine (such as a UI's `showError`), which is then started the same way.

namespace detail {

template <typename T>
inline constexpr bool isResult = false;
template <typename T>
inline constexpr bool isResult<tl::expected<T, AppError>> = true;

template <typename Owner, typename Display>
void showOwnedFailure(Owner* owner, const Display& display, const AppError& error) {
    if constexpr (std::is_void_v<std::invoke_result_t<const Display&, const AppError&>>) {
        display(error);
    } else {
        QCoro::connect(display(error), owner, [] {});
    }
}

}  // namespace detail

// The display of a flow whose failure has no visible effect by design: a write that a later,
// awaited one repeats (a screen's saved filter after each change of the filter).
inline constexpr auto failureNotShown = [](const AppError&) {};

// A flow that reports its own failures, or has none to report.
template <typename Owner, typename T>
requires std::derived_from<Owner, QObject>
void startOwnedFlow(Owner* owner, QCoro::Task<T> flow) {
    static_assert(!detail::isResult<T>, "a flow that ends in a Result needs the display of its failure");
    QCoro::connect(std::move(flow), owner, [] {});
}

// A flow that ends in a Result: a failure other than Cancelled goes to `display`.
template <typename Owner, typename T, typename Display>
requires std::derived_from<Owner, QObject> && std::invocable<const Display&, const AppError&>
void startOwnedFlow(Owner* owner, QCoro::Task<Result<T>> flow, Display display) {
    QCoro::connect(std::move(flow), owner, [owner, display = std::move(display)](const Result<T>& result) {
        if (!result && !result.error().isCancelled())
            detail::showOwnedFailure(owner, display, result.error());
    });
}
