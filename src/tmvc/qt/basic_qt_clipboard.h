/*
 * Adapts Qt's system clipboard to the `basic_clipboard` interface for one character type. Each
 * access looks the clipboard up anew through `system_clipboard()` and handles null itself. For
 * `char16_t`, the callback methods work straight on a QString's storage; for another type they
 * defer to the base class.
 */
#pragma once

// The system clipboard (clipboard mode) as text of UTF-16 code units, one
// wchar_t or char16_t per unit, as the text model holds them. Without a GUI
// application there is no clipboard: writing does nothing and reading gives an
// empty text.

#include "tmvc/basic_clipboard.h"
#include "utf/qt_conversion.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tmvc::qt {

template <class Char>
class basic_qt_clipboard final : public basic_clipboard<Char> {
public:
    void set_text(std::basic_string_view<Char> text) override
    {
        if (QClipboard* clipboard = system_clipboard())
            clipboard->setText(utf::to_qstring(text), QClipboard::Clipboard);
    }

    void set_text_filled(std::size_t size, const std::function<void(Char* room)>& fill) override
    {
        if constexpr (std::is_same_v<Char, char16_t>) {
            // Without a clipboard `fill` is never called, so callers must not rely on its side
            // effects.
            if (QClipboard* clipboard = system_clipboard()) {
                // The storage starts uninitialized: `fill` must write all `size` units, as
                // whatever it leaves goes out too.
                QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
                fill(reinterpret_cast<Char*>(text.data()));
                clipboard->setText(text, QClipboard::Clipboard);
            }
        } else {
            basic_clipboard<Char>::set_text_filled(size, fill);
        }
    }

    std::basic_string<Char> text() const override
    {
        const QClipboard* clipboard = system_clipboard();
        return clipboard ? utf::to_units<Char>(clipboard->text(QClipboard::Clipboard)) : std::basic_string<Char>();
    }

    bool empty() const override
    {
        const QClipboard* clipboard = system_clipboard();
        // Content without a text form, such as a bare image, counts as empty.
        return !clipboard || clipboard->text(QClipboard::Clipboard).isEmpty();
    }

    void with_text(const std::function<void(std::basic_string_view<Char>)>& use) const override
    {
        if constexpr (std::is_same_v<Char, char16_t>) {
            const QClipboard* clipboard = system_clipboard();
            // This string owns the units, so the view given to `use` dies when the call returns.
            // Without a clipboard `use` still runs, with size 0.
            const QString text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
            const QStringView units(text);
            use(std::u16string_view(units.utf16(), static_cast<std::size_t>(units.size())));
        } else {
            basic_clipboard<Char>::with_text(use);
        }
    }

private:
    static QClipboard* system_clipboard()
    {
        // The cast gives null both without an application and for a plain QCoreApplication.
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    }
};

using qt_clipboard = basic_qt_clipboard<wchar_t>;

} // namespace tmvc::qt
