#pragma once

// The edit controller that a text view sends its keys and mouse actions to.

namespace tmvc::qt::native {

template <class Controller>
class text_model_impl_controller_base {
public:
    using controller_type = Controller;

    Controller* controller = nullptr;

protected:
    text_model_impl_controller_base() = default;
    explicit text_model_impl_controller_base(Controller* c) : controller(c) {}
    ~text_model_impl_controller_base() = default;
};

} // namespace tmvc::qt::native
