/*
 * Routes both forms of the input-method question into `answer_input_method`, so a subclass
 * overrides one function; the form without an argument passes an invalid QVariant on.
 */
#include "quobit/ui/editor/input_method_text_edit.h"

namespace quobit::ui {

QVariant input_method_text_edit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    return answer_input_method(query, argument);
}

QVariant input_method_text_edit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return answer_input_method(query, QVariant());
}

QVariant input_method_text_edit::answer_input_method(Qt::InputMethodQuery query, const QVariant& argument) const
{
    return QTextEdit::inputMethodQuery(query, argument);
}

} // namespace quobit::ui
