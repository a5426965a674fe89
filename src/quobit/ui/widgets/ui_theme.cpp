/*
 * Holds the one installed theme and the default look that a concrete theme inherits or overrides.
 * Fonts are built anew on each call, mostly as offsets from the application's default font, so
 * they follow a later change of it. The layout, style and style sheet hooks do nothing by default.
 */
#include "quobit/ui/widgets/ui_theme.h"

#include "quobit/ui/widgets/dialog_impl.h"
#include "quobit/ui/widgets/form_widget_impl.h"
#include "quobit/ui/widgets/list_edit_layout_widget.h"

#include <QStyle>

namespace quobit::ui {

namespace {

// A function-local static is created on first use, so installing a theme does not depend on the
// initialisation order of other globals. It is null until set_instance runs.
std::unique_ptr<ui_theme>& installed()
{
    static std::unique_ptr<ui_theme> theme;
    return theme;
}

// A default-constructed QFont takes the application font; from 9 points, +4 gives 13 and -3 gives
// 6.
QFont resized_by_points(int delta)
{
    QFont font;
    font.setPointSize(font.pointSize() + delta);
    return font;
}

} // namespace

ui_theme::~ui_theme() = default;

ui_theme& ui_theme::instance()
{
    return *installed();
}

// References obtained earlier from instance() dangle after this call.
void ui_theme::set_instance(std::unique_ptr<ui_theme> theme)
{
    installed() = std::move(theme);
}

int ui_theme::platform_hint() const
{
    return 0;
}

QFont ui_theme::heading_font() const
{
    // Set in pixels, so this size ignores the application font's; the family still follows it.
    QFont font;
    font.setPixelSize(36);
    return font;
}

QFont ui_theme::title_font() const
{
    QFont font = resized_by_points(4);
    font.setWeight(QFont::Bold);
    return font;
}

QFont ui_theme::large_font() const
{
    return resized_by_points(4);
}

QFont ui_theme::small_font() const
{
    return resized_by_points(-2);
}

QFont ui_theme::smaller_font() const
{
    return resized_by_points(-3);
}

QColor ui_theme::light_background_color() const
{
    return QColor::fromString("#f3f3f3");
}

QColor ui_theme::border_color() const
{
    return QColor::fromString("#CCCCCC");
}

QColor ui_theme::dark_gray_color() const
{
    return QColor::fromString("#888888");
}

QColor ui_theme::light_gray_color() const
{
    return QColor::fromString("#AAAAAA");
}

void ui_theme::setup_page_layout(QLayout*) {}

std::unique_ptr<QStyle> ui_theme::create_style()
{
    return nullptr;
}

void ui_theme::apply_style_sheet(QApplication&) {}

} // namespace quobit::ui
