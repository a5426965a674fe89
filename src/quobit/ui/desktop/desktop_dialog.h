#pragma once

#include "quobit/ui/dialog.h"
#include "quobit/ui/dialog_impl.h"

#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QDialogButtonBox;
class QKeyEvent;
class QVBoxLayout;

namespace quobit::ui::desktop {

// The desktop window of a dialog: a modal QDialog with the content above an
// optional button box. The rest of the program reaches the QDialog only through
// `widget()`.
//
// A window that is not closable must not go away by the user's hand: it
// ignores Escape as well as close requests, since hiding the last window would
// also end the program. One whose Escape does not reject still closes by its
// close button: a key pressed by mistake must not end the program, a click on
// the close button means it.
class desktop_dialog : public virtual dialog_impl, private QDialog {
public:
    desktop_dialog(int style, dialog::buttons buttons, QWidget* parent, bool framed);
    ~desktop_dialog() override;

    QWidget* widget() override;
    void set_title(const QString& title) override;
    void show() override;
    void set_content(QWidget* content) override;
    void accept() override;
    void reject() override;
    void set_enabled(bool enabled) override;
    void set_apply_enabled(bool enabled) override;
    void set_closable(bool closable) override;
    void set_escape_rejects(bool rejects) override;
    void set_center_buttons(bool center) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* layout_;
    QDialogButtonBox* button_box_ = nullptr;
    QPointer<QWidget> content_;
    bool closable_ = true;
    bool escape_rejects_ = true;
    bool framed_;
};

} // namespace quobit::ui::desktop
