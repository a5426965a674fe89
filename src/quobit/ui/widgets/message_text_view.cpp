#include "quobit/ui/widgets/message_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quobit::ui {

message_text_view::message_text_view(const QString& text, QWidget* parent) : QTextEdit(parent)
{
    setObjectName("message_text_view");
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The buttons keep the keyboard; a click in the text takes it for Copy.
    setFocusPolicy(Qt::ClickFocus);
    // Drawn as a label is, on the window's background in its text colour.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setBrush(QPalette::Base, Qt::transparent);
    colours.setBrush(QPalette::Text, colours.brush(QPalette::WindowText));
    setPalette(colours);
    document()->setDocumentMargin(0);
    setPlainText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int message_text_view::max_line_width() const
{
    return 60 * fontMetrics().averageCharWidth();
}

int message_text_view::heightForWidth(int width) const
{
    // Measured on a copy: the shown document keeps the layout of the width it has.
    const std::unique_ptr<QTextDocument> measured(document()->clone());
    measured->setDefaultFont(font());
    measured->setTextWidth(std::max(width - frameWidth() * 2, 1));
    return static_cast<int>(std::ceil(measured->size().height())) + frameWidth() * 2;
}

QSize message_text_view::sizeHint() const
{
    // The widest line as written, without wrapping.
    int natural = 0;
    for (const QString& line : toPlainText().split(QLatin1Char('\n')))
        natural = std::max(natural, fontMetrics().horizontalAdvance(line) + 1);
    natural += frameWidth() * 2;
    const int width = std::min(natural, max_line_width());
    return {width, heightForWidth(width)};
}

QSize message_text_view::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace quobit::ui
