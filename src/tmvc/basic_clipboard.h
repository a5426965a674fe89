#pragma once

// The clipboard that the edit controller's Cut, Copy and Paste use, as text of
// code units (line breaks as '\n'). The toolkit supplies it; the controller
// does not depend on one.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tmvc {

template <class Char>
class basic_clipboard {
public:
    virtual ~basic_clipboard() = default;

    virtual void set_text(std::basic_string_view<Char> text) = 0;
    virtual std::basic_string<Char> text() const = 0;

    // Sets a text of `size` units that `fill` writes into the room it is
    // given. A clipboard that holds its text in these units gives its own
    // room: a copy of many megabytes is then written once, by threads.
    virtual void set_text_filled(std::size_t size, const std::function<void(Char* room)>& fill)
    {
        std::basic_string<Char> units(size, Char());
        fill(units.data());
        set_text(units);
    }

    // True when the clipboard holds no text; a clipboard that holds one of
    // many megabytes tells without converting it.
    virtual bool empty() const { return text().empty(); }

    // Hands the text to `use` for the length of the call. A clipboard that
    // holds it in these units already hands it over without a copy: a paste
    // of many megabytes would otherwise copy it once more only to read it.
    virtual void with_text(const std::function<void(std::basic_string_view<Char>)>& use) const
    {
        const std::basic_string<Char> units = text();
        use(units);
    }

protected:
    basic_clipboard() = default;
    basic_clipboard(const basic_clipboard&) = default;
    basic_clipboard& operator=(const basic_clipboard&) = default;
};

using clipboard = basic_clipboard<wchar_t>;

} // namespace tmvc
