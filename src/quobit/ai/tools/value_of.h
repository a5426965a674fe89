#pragma once

namespace quobit::ai::tools {

// The value type that argument reading produces for a type class: `type` names
// it. Specialised next to each readable type class.
template <class T>
struct value_of;

template <class T>
using value_of_t = typename value_of<T>::type;

} // namespace quobit::ai::tools
