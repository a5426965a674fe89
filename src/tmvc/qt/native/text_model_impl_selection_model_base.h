#pragma once

// The selection that a text view shows and moves.

namespace tmvc::qt::native {

template <class SelectionModel>
class text_model_impl_selection_model_base {
public:
    using selection_model_type = SelectionModel;

    SelectionModel* selection_model = nullptr;

protected:
    text_model_impl_selection_model_base() = default;
    explicit text_model_impl_selection_model_base(SelectionModel* s) : selection_model(s) {}
    ~text_model_impl_selection_model_base() = default;
};

} // namespace tmvc::qt::native
