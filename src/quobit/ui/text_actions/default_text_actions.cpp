/*
 * Builds the default records from a static table, loading each icon by its resource name during
 * the call. The order of the table rows is the order of the result.
 */
#include "quobit/ui/text_actions/default_text_actions.h"

#include "quobit/ui/widgets/image_icon.h"

namespace quobit::ui {

std::vector<quobit::text_action_info> default_text_actions()
{
    struct built_in {
        const wchar_t* name;
        const wchar_t* prompt;
        const char* icon;
        const wchar_t* shortcut;
    };
    // The toolbar flag is set for every row below, so an entry needs just these four strings.
    static const built_in table[] = {
        {L"Check Grammar", L"Check grammar/spelling in text", "spell-check-blue", L"Ctrl+G"},
        {L"Improve Text", L"Improve text", "edit-arrow-up-blue", L"Ctrl+I"},
        {L"Enrich Text", L"Enrich text", "auto-awesome-blue", L"Ctrl+E"},
    };
    std::vector<quobit::text_action_info> actions;
    for (const built_in& entry : table)
        actions.push_back(
            {entry.name, entry.prompt, load_image_icon_data(QString::fromLatin1(entry.icon)), entry.shortcut, true});
    return actions;
}

} // namespace quobit::ui
