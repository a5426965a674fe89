#pragma once

// The system clipboard (clipboard mode) as wide text, one wchar_t per UTF-16
// code unit. Without a GUI application there is no clipboard: writing does
// nothing and reading gives an empty text.

#include "tmvc/basic_clipboard.h"
#include "tmvc/qt/qstring_conversion.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <string_view>

namespace tmvc::qt {

class qt_clipboard final : public basic_clipboard<wchar_t> {
public:
    void set_text(std::wstring_view text) override
    {
        if (QClipboard* clipboard = system_clipboard())
            clipboard->setText(to_qstring(text), QClipboard::Clipboard);
    }

    std::wstring text() const override
    {
        const QClipboard* clipboard = system_clipboard();
        return clipboard ? to_wstring(clipboard->text(QClipboard::Clipboard)) : std::wstring();
    }

private:
    static QClipboard* system_clipboard()
    {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    }
};

} // namespace tmvc::qt
