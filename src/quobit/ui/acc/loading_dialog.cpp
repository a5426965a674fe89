/*
 * Lays out the splash from top to bottom and leaves two ways to end it. Code that holds it calls
 * `close`, which schedules the window's deletion, while the user's Exit link ends the event loop
 * with exit code 0. Closing the window in the usual way is switched off once the content is in
 * place.
 */
#include "quobit/ui/acc/loading_dialog.h"

#include "quobit/runtime/application_version.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace quobit::ui::acc {

loading_dialog::loading_dialog(QWidget* parent) : dialog(buttons::none, parent, false)
{
    init_image_resources();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(50, 50, 50, 20);
    layout->setSpacing(0);

    auto* picture = new QLabel;
    picture->setObjectName("picture");
    // Fits the picture into 128 by 128 without distorting it: one of 256 by 128 would come out as
    // 128 by 64.
    picture->setPixmap(
        QPixmap(":/images/icon-colored.png").scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    layout->addSpacing(20);

    auto* name = new QLabel(utf::to_qstring(get_application_name()));
    name->setObjectName("name");
    name->setAlignment(Qt::AlignHCenter);
    name->setFont(ui_theme::instance().heading_font());
    layout->addWidget(name);

    auto* status = new QLabel(QCoreApplication::translate("QObject", "Signing in\u2026"));
    status->setAlignment(Qt::AlignHCenter);
    layout->addWidget(status);
    layout->addSpacing(30);

    // The target is never read; the anchor is there because a label emits `linkActivated` only for
    // a link.
    auto* exit_link = new QLabel("<a href='#'>" + QCoreApplication::translate("QObject", "Exit") + "</a>");
    exit_link->setObjectName("exit_link");
    exit_link->setAlignment(Qt::AlignHCenter);
    layout->addWidget(exit_link);
    // Queued, so that the link's own click has been handled before the event
    // loop ends. Not QCoreApplication::quit: that first asks every window to
    // close, and this one refuses, so the program would go on.
    QObject::connect(
        exit_link, &QLabel::linkActivated, exit_link, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    set_content(content);
    set_closable(false);
}

void loading_dialog::close()
{
    // Deletes instead of asking the window to close, which it was told to refuse.
    delete_later();
}

} // namespace quobit::ui::acc
