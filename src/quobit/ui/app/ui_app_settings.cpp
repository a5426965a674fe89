/*
 * Reads and writes the editor font through the QSettings object of the given storage.
 */
#include "quobit/ui/app/ui_app_settings.h"

#include "quobit/ui/platform/qt_settings_storage.h"

#include <QApplication>
#include <QString>
#include <QVariant>

namespace quobit::ui {

namespace {

const char* const editor_font_key = "editor/font";

} // namespace

void ui_app_settings::load(const qt_settings_storage& storage)
{
    const QString text = storage.get_settings().value(editor_font_key, QString()).toString();
    QFont font;
    if (!text.isEmpty() && font.fromString(text))
        editor_font = font;
    else
        editor_font = QApplication::font();
}

void ui_app_settings::save(qt_settings_storage& storage) const
{
    // Stored as a font variant; the toString() in load converts it to the text that
    // QFont::fromString parses.
    storage.get_settings().setValue(editor_font_key, QVariant::fromValue(editor_font));
}

} // namespace quobit::ui
