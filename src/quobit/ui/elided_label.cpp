/*
 * Keeps a text in three parts and shows as much as fits on one line, shortening the middle part
 * first, and chooses again whenever the label's size or font changes.
 */
#include "quobit/ui/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

namespace quobit::ui {

elided_label::elided_label(const QString& before, const QString& elided, const QString& after, Qt::TextElideMode mode,
                           QWidget* parent)
    : QLabel(before + elided + after, parent), before_(before), elided_(elided), after_(after), mode_(mode)
{
    // Markup in the text is shown as typed, so what is measured is what is drawn.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

elided_label::~elided_label() = default;

QSize elided_label::sizeHint() const
{
    // Measured from the full text, not the shown one, so a shortened label still asks for the room
    // to show everything.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_text()) + margins.left() + margins.right(),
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
    // A new font changes the text's width even where the label keeps its size and gets no resize.
    if (event->type() == QEvent::FontChange)
        update_shown_text();
}

QString elided_label::shown_text(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    const QString full = full_text();
    if (metrics.horizontalAdvance(full) <= width)
        return full;
    // The middle part alone, while at least two of its characters and the
    // ellipsis fit beside the others.
    const int room = width - metrics.horizontalAdvance(before_ + after_);
    if (room >= metrics.horizontalAdvance(QStringLiteral("xx") + QChar(0x2026))) {
        const QString shown = before_ + metrics.elidedText(elided_, mode_, room) + after_;
        // Widths measured apart need not add up to that of the joined text, so it is measured
        // again.
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    // Here the outer parts may be cut as well.
    return metrics.elidedText(full, mode_, width);
}

void elided_label::update_shown_text()
{
    // The shown text never changes the size asked for, so setting it lays
    // nothing out again.
    const QString shown = shown_text(contentsRect().width());
    if (shown != text())
        setText(shown);
}

} // namespace quobit::ui
