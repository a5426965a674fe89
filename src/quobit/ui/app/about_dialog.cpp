/*
 * Fills an OK dialog with a title built from the application's name and a centred label holding
 * its version text.
 */
#include "quobit/ui/app/about_dialog.h"

#include "quobit/runtime/application_version.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace quobit::ui {

about_dialog::about_dialog(QWidget* parent) : dialog(buttons::ok, parent, true)
{
    set_title(QCoreApplication::translate("quobit::ui::about_dialog", "About ")
              + utf::to_qstring(get_application_name()));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The trailing line break adds an empty line between the text and the button.
    auto* label = new QLabel(utf::to_qstring(get_application_version_text()) + "\n");
    label->setAlignment(Qt::AlignCenter);
    // Lets the user select and copy the version text.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(label);
    set_content(content);
}

} // namespace quobit::ui
