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

    // Makes the edit writable, loads the model's text (a large one in the
    // background: see `filling`) and from then on mirrors the model and the
    // selection.
    void init()
    {
        Edit& edit = *this;
        edit.setReadOnly(false);
        edit.setAcceptRichText(false);
        edit.setUndoRedoEnabled(false);
        this->mirror_.attach(
            *this->model, *this->selection_model,
            [this](QTextDocument* filled) { this->adopt_filled_document(filled); },
            this->prepare_filled_document_in_background);
        this->follow_widget_changes();
    }
};

} // namespace tmvc::qt::native
