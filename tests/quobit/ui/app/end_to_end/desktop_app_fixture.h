#pragma once

// The desktop application as the program runs it, with the recording theme,
// an in-memory credential store and settings and data folders of the test's
// own, and the helpers that drive its main window as a user would.

#include "quobit/ui/desktop/desktop_application.h"
#include "support/in_memory_credential_store.h"
#include "support/ui/recording_ui_theme.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QTextEdit;
class QToolButton;

namespace quobit {
class multi_document_manager;
}

namespace quobit::ui {
class chat_widget;
class text_document_view;
namespace desktop {
class main_window;
}
} // namespace quobit::ui

namespace support {

class test_desktop_application : public quobit::ui::desktop::desktop_application {
public:
    // `program` names the settings file.
    explicit test_desktop_application(const char* program);
    ~test_desktop_application() override;

    quobit::acc::credential_store& get_credential_store() override { return store; }
    std::unique_ptr<quobit::acc::login_dialog> create_login_dialog() override;
    std::unique_ptr<quobit::acc::logout_dialog> create_logout_dialog() override;

    // "login" and "logout" for the windows made, in order.
    std::vector<std::string> journal;
    in_memory_credential_store store{*this};
    // Makes the cloud client in place of the configured one when set; the
    // queue is the application's.
    std::function<std::unique_ptr<quobit::net::cloud_client>(quobit::async::event_queue& queue)> cloud_factory;
    // The event queue of the cloud documents opened from now on (their
    // automatic saves wait on it) in place of the application's, when set.
    quobit::async::event_queue* cloud_document_queue = nullptr;

    std::unique_ptr<quobit::document_manager> create_document_manager() override;

protected:
    std::unique_ptr<quobit::net::cloud_client> create_cloud_client() override;
};

class desktop_app_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Where settings (QSettings' user files) and data (XDG_DATA_HOME) go.
    static void use_folders(const QString& config_home, const QString& data_home);

    // A new application (the one before goes first) over the same settings.
    void make_app(const std::vector<std::string>& arguments = {});
    // Runs the event loop until the signed-in main window is on screen.
    [[nodiscard]] bool wait_for_window();
    // Runs the event loop until the selected document has its chat (the text
    // comes first, the chat after it).
    [[nodiscard]] bool wait_for_chat();
    // Runs the event loop until the work running on workers (reading,
    // writing and looking up files, making long requests) has ended, and
    // delivers everything posted, the fake cloud's answers included. Work
    // that the test holds at a gate never ends: `held` workers are left
    // running.
    void settle(int held = 0);

    quobit::ui::desktop::main_window* window() const;
    // The session's document manager; null outside a session.
    quobit::multi_document_manager* manager() const;
    // The main window's title as shown: "[*]" replaced by the modified mark.
    QString title() const;
    QWidget* window_widget() const;
    // The menu bar's entry at `path` ({"File", "Save As..."}); null if none.
    QAction* menu_action(const QStringList& path) const;
    // The text view of the selected document, once it has loaded.
    quobit::ui::text_document_view* current_view() const;
    QTextEdit* current_editor() const;
    quobit::ui::chat_widget* chat() const;
    // The first child of the window that is a `T` and passes `wanted`. Our
    // widget classes mostly declare no meta-object, so Qt's own search would
    // take any widget for them.
    template <class T, class Wanted>
    T* find_widget(Wanted wanted) const
    {
        if (window_widget())
            for (QWidget* child : window_widget()->findChildren<QWidget*>())
                if (auto* found = dynamic_cast<T*>(child); found && wanted(*found))
                    return found;
        return nullptr;
    }
    template <class T>
    T* find_widget() const
    {
        return find_widget<T>([](const T&) { return true; });
    }
    // A visible button of a popup over the text.
    QToolButton* popup_button(const QString& text) const;
    // Clicks the Download button of the cloud document `name` in the
    // Documents panel, as the user does; false where no such row is shown.
    bool click_download(const QString& name) const;
    // Whether a visible label in the window shows `text`.
    bool shows_label(const QString& text) const;
    // Signs in through the open sign-in window.
    [[nodiscard]] bool sign_in();
    QString temp_path(const QString& name) const;
    // The first of the user's own text actions on the Text Actions toolbar.
    QAction* first_text_action() const;
    // Writes `content` to the file `name` (which may name a subfolder) of the
    // temporary folder; returns its path.
    QString write_file(const QString& name, const QByteArray& content) const;
    // Opens the file through the application and waits until its text is shown.
    [[nodiscard]] bool open_file(const QString& path);
    // Runs the event loop until no tab is saving: files are written on
    // workers, and a save's outcome comes on a later turn.
    [[nodiscard]] bool wait_for_saves();
    // A visible window of the program titled `title` (a dialog, say); null if none.
    static QWidget* visible_window(const QString& title);

    std::string program;
    QTemporaryDir files;
    // The settings and data folders of the test, and those of the program
    // from before it.
    QTemporaryDir home;
    QByteArray program_config_home;
    QByteArray program_data_home;
    recording_ui_theme* theme = nullptr;
    std::unique_ptr<test_desktop_application> app;
};

} // namespace support
