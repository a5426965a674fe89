#pragma once

// The system clipboard as wide text (one wchar_t per UTF-16 code unit).
// Without a GUI application there is no clipboard: writing does nothing and
// reading gives an empty text.

#include "utf/qt_conversion.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <string_view>

namespace tmvc::qt {

inline QClipboard* system_clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

inline void set_clipboard_text(std::wstring_view text)
{
    if (QClipboard* clipboard = system_clipboard())
        clipboard->setText(utf::to_qstring(text), QClipboard::Clipboard);
}

inline std::wstring clipboard_text()
{
    QClipboard* clipboard = system_clipboard();
    return clipboard ? utf::to_wstring(clipboard->text(QClipboard::Clipboard)) : std::wstring();
}

} // namespace tmvc::qt
