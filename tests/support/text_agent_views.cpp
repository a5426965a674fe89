/*
 * Turns popups over a document and messages in a log into plain values that tests can compare and
 * print. Both are sorted out by dynamic_cast and objects of other types are skipped, so a position
 * in a result counts matching objects only. An index given to modification_at therefore names the
 * same popup as that element of changes_of.
 */
#include "support/text_agent_views.h"

#include "quobit/text/agent_response.h"
#include "quobit/text/user_message.h"
#include "utf/utf8.h"

namespace support {

std::ostream& operator<<(std::ostream& out, const shown_change& c)
{
    return out << c.where << " '" << utf::to_utf8_lossy(c.old_text) << "' -> '" << utf::to_utf8_lossy(c.new_text)
               << "'";
}

std::wstring wide(const quobit::text::text_modification::units& text)
{
    // One wchar_t per UTF-16 unit: a surrogate pair stays two elements even where wchar_t has 32
    // bits.
    return std::wstring(text.begin(), text.end());
}

std::vector<shown_change> changes_of(const quobit::text::text_document& doc)
{
    std::vector<shown_change> changes;
    for (const auto& popup : doc.popups())
        if (const auto* m = dynamic_cast<const quobit::text::text_modification*>(popup.get()))
            changes.push_back({m->range, wide(m->old_text), wide(m->new_text)});
    return changes;
}

const quobit::text::text_modification* modification_at(const quobit::text::text_document& doc, std::size_t index)
{
    // Advances on modifications only: for popups other, A, B, index 1 gives B.
    std::size_t seen = 0;
    for (const auto& popup : doc.popups())
        if (const auto* m = dynamic_cast<const quobit::text::text_modification*>(popup.get()))
            if (seen++ == index)
                return m;
    return nullptr;
}

std::vector<std::wstring> log_lines(const quobit::text::interactive_log& log)
{
    std::vector<std::wstring> lines;
    for (const auto& m : log.messages()) {
        if (const auto* u = dynamic_cast<const quobit::text::user_message*>(m.get()))
            lines.push_back(L"user: " + u->text);
        else if (const auto* a = dynamic_cast<const quobit::text::agent_response*>(m.get()))
            lines.push_back(L"agent: " + a->text);
    }
    return lines;
}

} // namespace support
