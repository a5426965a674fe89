#pragma once

#include "quobit/documents/text_action_icon.h"

#include <QIcon>
#include <QString>

#include <optional>

namespace quobit::ui {

// Registers the program's image resources (":/images/"), which live in this
// static library and so are not registered by themselves. Safe to call more
// than once; the functions below call it.
void init_image_resources();

// The icon of the SVG ":/images/" + name + ".svg"; a missing name gives an icon
// that paints nothing.
QIcon image_icon(const QString& name);

// The icon of a text action's icon record, with pixmaps of 16, 24, 32 and 48 px
// (each stretched to the square).
QIcon text_action_icon(const quobit::text_action_icon& icon);

// The record of the SVG ":/images/" + name + ".svg" (base64, format "svg"), or
// none when there is no such resource.
std::optional<quobit::text_action_icon> load_image_icon_data(const QString& name);

} // namespace quobit::ui
