#pragma once

#include <QTextEdit>

namespace quobit::ui {

// The text of a message box, shown exactly as given: plain text, selectable,
// wrapped between words and, where a word (a long path, a file name near the
// file system's limit) is wider than a line, between any two characters as
// they are shown, never inside one (an emoji with its skin tone, a flag, a
// letter with its marks). Nothing is inserted into the text to make room for
// breaks, so what the user selects and copies is the message itself.
//
// It asks for no more than `max_line_width` of width and for the height its
// text takes at the width it gets, as a wrapping label does.
class message_text_view : public QTextEdit {
public:
    explicit message_text_view(const QString& text, QWidget* parent = nullptr);

    // About sixty characters of the widget's font: a longer text wraps.
    int max_line_width() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
};

} // namespace quobit::ui
