#pragma once

#include "quobit/ui/widgets/dialog.h"

class QLabel;

namespace quobit::ui {

// A dialog without buttons: a busy spinner beside a line of text. Its owner
// sets the title, shows it and closes it when the work is done.
class progress_dialog : public dialog {
public:
    explicit progress_dialog(QWidget* parent);

    void set_text(const QString& text);
    QString text() const;

private:
    QLabel* text_label_;
};

} // namespace quobit::ui
