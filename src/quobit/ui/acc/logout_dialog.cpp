/*
 * Shows a title and one line of text in a window without buttons, which goes away when its owner
 * calls close().
 */
#include "quobit/ui/acc/logout_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace quobit::ui::acc {

logout_dialog::logout_dialog(QWidget* parent) : dialog(buttons::none, parent, true)
{
    set_title(QCoreApplication::translate("QObject", "Signing Out"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QCoreApplication::translate("QObject", "Signing out...")));
    set_content(content);
    // No button is there to end the wait, and the title bar must not end it either.
    set_closable(false);
}

void logout_dialog::close()
{
    delete_later();
}

} // namespace quobit::ui::acc
