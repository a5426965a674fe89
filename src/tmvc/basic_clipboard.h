#pragma once

// The clipboard that the edit controller's Cut, Copy and Paste use, as text of
// code units (line breaks as '\n'). The toolkit supplies it; the controller
// does not depend on one.

#include <string>
#include <string_view>

namespace tmvc {

template <class Char>
class basic_clipboard {
public:
    virtual ~basic_clipboard() = default;

    virtual void set_text(std::basic_string_view<Char> text) = 0;
    virtual std::basic_string<Char> text() const = 0;

protected:
    basic_clipboard() = default;
    basic_clipboard(const basic_clipboard&) = default;
    basic_clipboard& operator=(const basic_clipboard&) = default;
};

using clipboard = basic_clipboard<wchar_t>;

} // namespace tmvc
