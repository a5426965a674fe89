#pragma once

#include <QLineEdit>

class QAction;

namespace quobit::ui::acc {

// A password field with an eye at its right end: checked, the text shows in
// clear; unchecked (the start), it is masked.
class password_edit : public QLineEdit {
    Q_OBJECT

public:
    password_edit();

    QAction* visibility_action() const noexcept { return visibility_action_; }

private:
    void set_visible_text(bool visible);

    QAction* visibility_action_;
};

} // namespace quobit::ui::acc
