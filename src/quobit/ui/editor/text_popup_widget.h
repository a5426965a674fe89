#pragma once

#include <QFrame>

namespace quobit::ui {

// The framed, rounded box of a popup laid over the text. It keeps the
// application font and an arrow cursor whatever the editor below shows.
//
// Deliberately without a meta-object of its own: the style sheet's ".QFrame"
// selector then matches the box itself and none of its children.
class text_popup_widget : public QFrame {
public:
    explicit text_popup_widget(QWidget* parent);
    ~text_popup_widget() override;
};

} // namespace quobit::ui
