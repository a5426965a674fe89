#pragma once

#include "quobit/ui/widgets/form_widget.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

namespace quobit::ui::acc {

// The page's submit button, centred below its fields: disabled until the
// fields hold something, and the one Return presses.
inline QPushButton* add_submit_button(form_widget& page, const char* icon, const QString& text, const char* name)
{
    auto* button = new QPushButton(image_icon(icon), text);
    button->setObjectName(name);
    button->setEnabled(false);
    button->setDefault(true);
    page.add_centered_widget(button);
    return button;
}

// The small centred "Back" link at the foot of a page; the caller connects it.
inline QLabel* add_back_link(form_widget& page, const QString& html)
{
    auto* link = new QLabel(html);
    link->setObjectName("back_link");
    link->setAlignment(Qt::AlignHCenter);
    link->setFont(ui_theme::instance().small_font());
    page.add_widget(link);
    return link;
}

} // namespace quobit::ui::acc
