/*
 * Sizes a line of text for the document's layout and paints it there with a light band, whose
 * place follows a phase that is stepped between paints.
 */
#include "quobit/ui/chat/chat_state_object.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QTextDocument>

#include <algorithm>

namespace quobit::ui {

chat_state_object::chat_state_object(const QString& text, QObject* parent) : QObject(parent), text_(text) {}

QSizeF chat_state_object::intrinsicSize(QTextDocument* document, int, const QTextFormat&)
{
    const QFont font = document ? document->defaultFont() : QFont();
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

void chat_state_object::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                   const QTextFormat&)
{
    if (!painter)
        return;
    const QFont font = document ? document->defaultFont() : painter->font();
    painter->setFont(font);
    const QFontMetricsF metrics(font);

    // The gradient spans three text widths with the text in the middle third, so at phase 0 or 1
    // the band, 0.6 widths to either side, lies wholly off the text and its jump back is not seen.
    QLinearGradient gradient(QPointF(rect.x() - rect.width(), rect.y()),
                             QPointF(rect.x() + 2 * rect.width(), rect.y()));
    gradient.setColorAt(std::max(phase_ - 0.2, 0.0), QColor(95, 95, 95));
    gradient.setColorAt(phase_, QColor(220, 220, 220));
    gradient.setColorAt(std::min(phase_ + 0.2, 1.0), QColor(95, 95, 95));
    painter->setPen(QPen(QBrush(gradient), 1));
    painter->setBrushOrigin(static_cast<int>(gradient.start().x()), static_cast<int>(gradient.start().y()));
    // Text is drawn from its baseline, which lies one descent above the bottom of the rectangle.
    painter->drawText(QPointF(rect.x(), rect.y() + rect.height() - metrics.descent()), text_);
}

double chat_state_object::advance()
{
    phase_ += 0.05;
    if (phase_ > 1)
        phase_ -= 1;
    return phase_;
}

} // namespace quobit::ui
