/*
 * Builds a text document together with an agent working on it, and types into a document through
 * its controller.
 */
#include "support/ai_text_parts.h"

namespace support {

ai_text_parts make_ai_text_parts(const std::wstring& text, fake_agent_script& script, quobit::async::event_queue& queue)
{
    ai_text_parts parts;
    parts.text = std::make_unique<quobit::text::text_document>();
    parts.text->set_text(text);
    // The agent is given the heap object, whose address stays the same when parts is moved to the
    // caller.
    parts.agent = std::make_unique<quobit::text::text_agent>(std::make_unique<fake_agent_impl>(script, queue), queue,
                                                             *parts.text, quobit::text::doc_access_mode::read);
    return parts;
}

void type_text(quobit::text::text_document& doc, const std::wstring& text)
{
    for (wchar_t c : text)
        doc.controller.type_character(c);
}

} // namespace support
