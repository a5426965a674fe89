#include "quobit/ui/open_documents/main_status_bar.h"

#include "quobit/session/document_manager.h"
#include "quobit/ui/widgets/shortened_text.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <cstddef>
#include <string_view>

namespace quobit::ui {

namespace {

// The managers' texts carry document names and server messages, which
// nothing bounds; laying out megabytes of text freezes the window.
QString shown_text(const std::wstring& text)
{
    const auto kept = static_cast<std::size_t>(main_status_bar::max_text_length) + 1;
    return shortened_text(utf::to_qstring(std::wstring_view(text).substr(0, kept)), main_status_bar::max_text_length);
}

} // namespace

main_status_bar::main_status_bar(document_manager& manager, QWidget* parent) : QStatusBar(parent)
{
    setStyleSheet(
        QStringLiteral(".QStatusBar { border-top: 1px solid %1; }").arg(ui_theme::instance().border_color().name()));
    showMessage(tr("Ready."), 0);
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty())
            showMessage(tr("Ready."), 0);
    });
    status_connection_ =
        manager.status_message.connect([this](const std::wstring& text) { showMessage(shown_text(text), 0); });
    temporary_status_connection_ = manager.temporary_status_message.connect(
        [this](const std::wstring& text) { showMessage(shown_text(text), temporary_timeout_ms); });
}

} // namespace quobit::ui
