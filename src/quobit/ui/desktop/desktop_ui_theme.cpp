#include "quobit/ui/desktop/desktop_ui_theme.h"

#include "quobit/ui/desktop/desktop_dialog.h"
#include "quobit/ui/desktop/desktop_form_widget_impl.h"
#include "quobit/ui/desktop/desktop_list_edit_layout_widget.h"
#include "quobit/ui/desktop/desktop_style.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/message_text_view.h"
#include "quobit/ui/widgets/shortened_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLayout>
#include <QStyleFactory>
#include <QTimer>

#include <memory>

namespace quobit::ui::desktop {

namespace {

// A file dialog shown without blocking; it answers once and deletes itself.
void show_file_dialog(QFileDialog* dialog, ui_theme::file_chosen on_chosen)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, on_chosen = std::move(on_chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        const QString path = result == QDialog::Accepted && !files.isEmpty() ? files.front() : QString();
        dialog->deleteLater();
        if (on_chosen)
            on_chosen(path);
    });
    dialog->open();
}

// Messages often end in a server's or a file's own text, which nothing
// bounds: a longer one would push the buttons off the screen.
constexpr qsizetype max_message_length = 2000;

// A message box on the heap with the toolkit's default window flags. The
// text is shown as it is: a server's reply that starts with a tag would
// otherwise be taken for markup and drawn, images and links included. The
// box's own label wraps only between words, so a long path or file name
// would make the box wider than the screen: the text is shown in a view that
// also wraps inside such words, in the label's place. The label keeps the
// same text, hidden, as the box's text.
QMessageBox* create_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, title, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    const QString shown = shortened_text(text, max_message_length);
    box->setText(shown);
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"); label && box->layout()) {
        auto* view = new message_text_view(shown, box);
        // The layout hands back the label's old place, which is no longer its own.
        if (std::unique_ptr<QLayoutItem> place(box->layout()->replaceWidget(label, view)); place)
            label->hide();
        else
            delete view;
    }
    return box;
}

} // namespace

desktop_ui_theme::desktop_ui_theme()
{
    init_image_resources();
}

std::unique_ptr<dialog_impl> desktop_ui_theme::create_dialog(int style, dialog::buttons buttons, QWidget* parent,
                                                             bool framed)
{
    return std::make_unique<desktop_dialog>(style, buttons, parent, framed);
}

void desktop_ui_theme::show_font_dialog(const QFont& initial, QWidget* parent,
                                        std::function<void(const QFont&)> on_selected)
{
    auto* dialog = new QFontDialog(initial, parent);
    dialog->setModal(true);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, on_selected = std::move(on_selected)](int result) {
        // Deleted on a later turn, never inside its own signal.
        dialog->deleteLater();
        if (result == QDialog::Accepted && on_selected)
            on_selected(dialog->selectedFont());
    });
    dialog->show();
}

void desktop_ui_theme::show_error(QWidget* parent, const QString& title, const QString& text)
{
    show_error_with_callback(parent, title, text, {});
}

void desktop_ui_theme::show_information(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = create_message_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
    QObject::connect(box, &QMessageBox::finished, box, [box] { box->deleteLater(); });
    box->show();
}

void desktop_ui_theme::show_error_with_callback(QWidget* parent, const QString& title, const QString& text,
                                                std::function<void()> on_closed)
{
    auto* box = create_message_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
    QObject::connect(box, &QMessageBox::finished, box, [box, on_closed = std::move(on_closed)] {
        box->deleteLater();
        if (on_closed)
            on_closed();
    });
    box->show();
}

void desktop_ui_theme::ask_question(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                                    std::function<void(int)> on_answer)
{
    auto* box = create_message_box(parent, QMessageBox::Question, title, text, buttons);
    box->setDefaultButton(default_button);
    // The answer is the button that closed the box. A close request or Escape
    // finishes the box with 0 before it records its escape button as clicked,
    // so the button is read on the next turn.
    QObject::connect(box, &QMessageBox::finished, box, [box, on_answer = std::move(on_answer)](int) {
        QTimer::singleShot(0, box, [box, on_answer] {
            const int answer = box->standardButton(box->clickedButton());
            box->deleteLater();
            if (on_answer)
                on_answer(answer);
        });
    });
    box->show();
}

void desktop_ui_theme::choose_open_file(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter, file_chosen on_chosen)
{
    auto* dialog = new QFileDialog(parent, caption, directory, filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    show_file_dialog(dialog, std::move(on_chosen));
}

void desktop_ui_theme::choose_save_file(QWidget* parent, const QString& caption, const QString& proposed_path,
                                        const QString& filter, file_chosen on_chosen)
{
    auto* dialog = new QFileDialog(parent, caption, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!proposed_path.isEmpty())
        dialog->selectFile(proposed_path);
    show_file_dialog(dialog, std::move(on_chosen));
}

std::unique_ptr<form_widget_impl> desktop_ui_theme::create_form_widget_impl(QWidget* owner)
{
    return std::make_unique<desktop_form_widget_impl>(owner);
}

std::unique_ptr<list_edit_layout_widget> desktop_ui_theme::create_list_edit_layout_widget(QWidget* editor)
{
    return std::make_unique<desktop_list_edit_layout_widget>(editor);
}

std::unique_ptr<QStyle> desktop_ui_theme::create_style()
{
    return std::make_unique<desktop_style>(QStyleFactory::create("Fusion"), border_color());
}

} // namespace quobit::ui::desktop
