#include "quobit/ui/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

namespace quobit::ui {

elided_label::elided_label(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), full_text_(text), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

elided_label::~elided_label() = default;

QSize elided_label::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_text_) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

QSize elided_label::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void elided_label::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    update_shown_text();
}

void elided_label::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        update_shown_text();
}

void elided_label::update_shown_text()
{
    // The shown text never changes the size asked for, so setting it lays
    // nothing out again.
    const QString shown = fontMetrics().elidedText(full_text_, mode_, contentsRect().width());
    if (shown != text())
        setText(shown);
}

} // namespace quobit::ui
