#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace quobit::ai {

// The message of an exception as a wide text. Messages are meant to be UTF-8;
// bytes that are not (a parse error may quote them) become U+FFFD rather than
// losing the whole text or throwing, and every other character is kept.
std::wstring exception_text(const std::exception& e);

// The text of the exception being handled; call only inside a catch block.
// "unknown error" for anything that is not a std::exception.
std::wstring current_exception_text();

// Runs `step`; the text of anything it throws, or nothing when it returns.
template <class F>
std::optional<std::wstring> failure_of(F&& step)
{
    try {
        std::forward<F>(step)();
        return std::nullopt;
    } catch (...) {
        return current_exception_text();
    }
}

} // namespace quobit::ai
