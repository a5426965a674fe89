/*
 * Hands a prompt to the agent that the document has now, or, without one, shows an error box whose
 * reason is the document's agent error or a fixed text when that error is empty.
 */
#include "quobit/ui/start_text_action.h"

#include "quobit/documents/ai_document.h"
#include "quobit/text/text_agent.h"
#include "quobit/ui/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>

namespace quobit::ui {

void start_text_action(quobit::ai_document& document, const std::wstring& prompt, QWidget* parent)
{
    if (quobit::text::text_agent* agent = document.get_agent()) {
        agent->start_action(prompt);
        return;
    }
    // No failure yet: the chat is still being made.
    const QString reason = document.get_agent_error().empty()
        ? QCoreApplication::translate("QWidget", "the session is still being set up")
        : utf::to_qstring(document.get_agent_error());
    // The translation context is spelled out because a free function has no tr() of its own.
    ui_theme::instance().show_error(parent, QCoreApplication::translate("QWidget", "Error executing text action"),
                                    QCoreApplication::translate("QWidget", "AI assistant session not available: ")
                                        + reason);
}

} // namespace quobit::ui
