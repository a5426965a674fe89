#pragma once

#include <QFont>

namespace quobit::ui {

class qt_settings_storage;

// The user's UI settings: the font of every text editor view, kept under
// "editor/font" in Qt's own font form.
struct ui_app_settings {
    QFont editor_font;

    // A stored font that does not parse (or none) gives the application's
    // default font.
    void load(const qt_settings_storage& storage);
    void save(qt_settings_storage& storage) const;

    bool operator==(const ui_app_settings& other) const { return editor_font == other.editor_font; }
};

} // namespace quobit::ui
