/*
 * Gives the popup boxes their shared look and behaviour, all set once in the constructor.
 */
#include "quobit/ui/editor/text_popup_widget.h"

#include <QApplication>

namespace quobit::ui {

text_popup_widget::text_popup_widget(QWidget* parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setStyleSheet(QStringLiteral(
        ".QFrame { background-color: palette(window); border: 1px solid #CCCCCC; border-radius: 5px; }"));
    // Set explicitly, as is the font below: a child widget without its own cursor takes its
    // parent's.
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFont(QApplication::font());
}

text_popup_widget::~text_popup_widget() = default;

} // namespace quobit::ui
