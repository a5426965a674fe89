/*
 * Shows two of the manager's signals in the status bar: lasting texts stay until the next message,
 * temporary ones give way to "Ready." after five seconds.
 */
#include "quobit/ui/open_documents/main_status_bar.h"

#include "quobit/session/document_manager.h"
#include "quobit/ui/widgets/shortened_text.h"
#include "quobit/ui/widgets/ui_theme.h"

namespace quobit::ui {

main_status_bar::main_status_bar(document_manager& manager, QWidget* parent) : QStatusBar(parent)
{
    setStyleSheet(
        QStringLiteral(".QStatusBar { border-top: 1px solid %1; }").arg(ui_theme::instance().border_color().name()));
    showMessage(tr("Ready."), 0);
    // A message that times out arrives here as an empty text. The nested showMessage signals
    // again, but with a text that is not empty, so it ends there.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty())
            showMessage(tr("Ready."), 0);
    });
    status_connection_ =
        manager.status_message.connect([this](const std::wstring& text) { showMessage(shortened_message(text), 0); });
    temporary_status_connection_ = manager.temporary_status_message.connect(
        [this](const std::wstring& text) { showMessage(shortened_message(text), temporary_timeout_ms); });
}

} // namespace quobit::ui
