#pragma once

#include <QTextEdit>
#include <QVariant>

namespace quobit::ui {

// A QTextEdit whose input-method questions all reach one virtual function.
// Qt's input contexts ask some of them by name through the meta-object
// (`inputMethodQuery` with an argument, which QTextEdit does not make
// virtual) and others through the virtual one without an argument; an
// editor whose document holds only a window of its text answers both from
// its model.
class input_method_text_edit : public QTextEdit {
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    // QTextEdit's answer unless overridden.
    virtual QVariant answer_input_method(Qt::InputMethodQuery query, const QVariant& argument) const;
};

} // namespace quobit::ui
