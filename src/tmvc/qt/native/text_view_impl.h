#pragma once

// A QTextEdit that shows a text model: the model -> widget mirror
// (`text_view_mirror`) and the widget -> controller input
// (`text_view_input`) over one widget.
//
// The model is the only place where the text lives. The widget's document is
// a mirror of it, the widget's cursor a mirror of the selection; the user's
// keys, mouse actions, drops and input-method text become operations of the
// edit controller, which changes the model and moves the selection, and the
// mirror shows the result.

#include "tmvc/qt/native/text_view_input.h"

#include <QTextEdit>

namespace tmvc::qt::native {

template <class Edit, class Model, class SelectionModel, class Controller>
class text_view_impl : public text_view_input<Edit, Model, SelectionModel, Controller> {
    using input = text_view_input<Edit, Model, SelectionModel, Controller>;

public:
    // Without parent; set the three pointers, then call `init`.
    text_view_impl() = default;

    text_view_impl(Model& m, SelectionModel& selection, Controller& controller) : input(m, selection, controller) {}

    // Makes the edit writable, loads the model's text (a window of it under
    // a layout that places every line: see `text_view_mirror`) and from then
    // on mirrors the model and the selection.
    void init()
    {
        Edit& edit = *this;
        edit.setReadOnly(false);
        edit.setAcceptRichText(false);
        edit.setUndoRedoEnabled(false);
        this->mirror_.reveal_caret = [this] { this->reveal_caret(); };
        this->mirror_.attach(*this->model, *this->selection_model);
        this->follow_widget_changes();
    }
};

} // namespace tmvc::qt::native
