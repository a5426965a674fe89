/*
 * Exercises the windows that the desktop theme opens and the style it creates, then the slot that
 * holds the application's current theme. The theme returns no window, so a test looks up the
 * visible one, closes it and delivers events; that runs the callback and the deferred deletion,
 * and a QPointer turned null proves the window is gone. The lookup takes the first visible match,
 * so each window must be closed before the next one of its type opens.
 */
#include "quobit/ui/desktop/desktop_style.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"

#include "quobit/ui/widgets/message_text_view.h"
#include "support/build_tree_paths.h"
#include "support/ui/recording_ui_theme.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using quobit::ui::desktop::desktop_ui_theme;

namespace {

// The text the box shows the user.
QString shown_text(const QMessageBox& box)
{
    // isVisibleTo() asks whether the view would show together with its box, so the box itself need
    // not be on screen. A missing or hidden view gives an empty string, which fails a comparison
    // with any real message.
    const auto* view = box.findChild<quobit::ui::message_text_view*>();
    return view && view->isVisibleTo(&box) ? view->toPlainText() : QString();
}

template <typename T>
T* top_level()
{
    // Hidden windows are passed over, so a closed box still waiting for deletion is not taken for
    // the new one. With no match the result is null.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

class desktop_ui_theme_test : public ::testing::Test {
protected:
    // Callbacks and deletions still pending run here, while the theme exists, and do not leak into
    // the next test.
    void TearDown() override { support::deliver_events(); }

    // Each kind of message box the theme makes, shown with a given text.
    struct box_kind {
        const char* kind;
        // The functions capture the fixture, so they are valid only as long as the test runs.
        std::function<void(const QString&)> show;
    };
    // Covers the four ways to open a box, so a rule about messages can be checked on each. Where a
    // callback is taken it is left empty, which the theme has to accept.
    std::vector<box_kind> box_kinds()
    {
        return {
            {"error", [this](const QString& text) { theme.show_error(nullptr, "Error", text); }},
            {"information", [this](const QString& text) { theme.show_information(nullptr, "Info", text); }},
            {"error with callback",
             [this](const QString& text) { theme.show_error_with_callback(nullptr, "Error", text, {}); }},
            {"question",
             [this](const QString& text) {
                 theme.ask_question(nullptr, "Q", text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {});
             }},
        };
    }

    desktop_ui_theme theme;
};

// The answer is the button that closed the box, whatever closed it.
TEST_F(desktop_ui_theme_test, question_answers_with_the_button_that_closed_the_box)
{
    // Escape and a close request press no button themselves; with a Cancel button present, both
    // have to count as Cancel.
    enum class how { click_save, click_discard, click_cancel, escape, close_request };
    const struct {
        const char* name;
        how closing;
        int expected;
    } cases[] = {
        {"Save", how::click_save, QMessageBox::Save},
        {"Discard", how::click_discard, QMessageBox::Discard},
        {"Cancel", how::click_cancel, QMessageBox::Cancel},
        {"Escape", how::escape, QMessageBox::Cancel},
        {"close button", how::close_request, QMessageBox::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A vector and not a single value, so that a second answer for the same box would show.
        std::vector<int> answers;
        theme.ask_question(nullptr, "Unsaved changes", "Save?",
                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save,
                           [&](int answer) { answers.push_back(answer); });
        // A QPointer becomes null when its object is destroyed, which makes the check for deletion
        // at the end of the pass possible.
        QPointer<QMessageBox> box = top_level<QMessageBox>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "Unsaved changes");
        EXPECT_EQ(box->text(), "Save?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Save));
        switch (c.closing) {
        case how::click_save:
            box->button(QMessageBox::Save)->click();
            break;
        case how::click_discard:
            box->button(QMessageBox::Discard)->click();
            break;
        case how::click_cancel:
            box->button(QMessageBox::Cancel)->click();
            break;
        case how::escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case how::close_request:
            box->close();
            break;
        }
        EXPECT_TRUE(answers.empty()) << "never inside the closing call";
        // Both the answer and the deletion wait for the event loop, so a callback never runs while
        // the box is still handling its own click.
        support::deliver_events();
        EXPECT_EQ(answers, std::vector<int>{c.expected});
        EXPECT_FALSE(box) << "the box deletes itself";
    }
}

TEST_F(desktop_ui_theme_test, boxes_without_callbacks_clean_up_after_themselves)
{
    theme.ask_question(nullptr, "Q", "?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {});
    QPointer<QMessageBox> question = top_level<QMessageBox>();
    ASSERT_TRUE(question);
    // With an empty callback there is nobody to tell, yet the box still has to delete itself.
    question->button(QMessageBox::Yes)->click();
    support::deliver_events();
    EXPECT_FALSE(question);

    theme.show_error(nullptr, "Error", "Bad");
    QPointer<QMessageBox> error = top_level<QMessageBox>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    error->button(QMessageBox::Ok)->click();
    support::deliver_events();
    EXPECT_FALSE(error);

    bool closed = false;
    // This callback takes no argument: it tells that the box has closed, not how.
    theme.show_error_with_callback(nullptr, "Error", "Bad", [&] { closed = true; });
    QPointer<QMessageBox> with_callback = top_level<QMessageBox>();
    ASSERT_TRUE(with_callback);
    with_callback->button(QMessageBox::Ok)->click();
    support::deliver_events();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(with_callback);

    theme.show_information(nullptr, "Info", "Fine");
    QPointer<QMessageBox> info = top_level<QMessageBox>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->icon(), QMessageBox::Information);
    // Closed through the window and not through its button; the cleanup must be the same.
    info->close();
    support::deliver_events();
    EXPECT_FALSE(info);
}

// A server's error page or a long path must not push the buttons off the
// screen: every box shows at most 2000 characters of its message.
TEST_F(desktop_ui_theme_test, every_box_cuts_a_long_message)
{
    // The sentence has 40 characters, so the loop stops after 165 copies, at exactly 6600.
    QString long_message;
    while (long_message.size() < 6600)
        long_message += QStringLiteral("The server answered with an error page. ");
    // Exactly at the limit nothing is cut. A longer message keeps its first 2000 characters and
    // gains an ellipsis, so 2001 are shown.
    const QString at_limit(2000, 'x');
    const std::vector<box_kind> kinds = box_kinds();
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const struct {
            QString text;
            QString shown;
        } messages[] = {
            {long_message, long_message.left(2000) + QChar(0x2026)},
            {at_limit, at_limit},
            {"Short.", "Short."},
        };
        for (const auto& message : messages) {
            kind.show(message.text);
            QPointer<QMessageBox> box = top_level<QMessageBox>();
            ASSERT_TRUE(box);
            // The box's own text and the view inside it are separate, so both are compared: the
            // cut has to reach each.
            EXPECT_EQ(box->text(), message.shown);
            EXPECT_EQ(shown_text(*box), message.shown);
            // kind is a plain C string; the std::string makes this compare characters and not
            // pointers. One picture, of the error box, is enough.
            if (kind.kind == std::string("error") && message.text == long_message) {
                // Saving does not create missing folders, so the path is made first. mkpath() also
                // succeeds when it is already there.
                QDir().mkpath(support::screenshot_dir());
                EXPECT_TRUE(box->grab().save(support::screenshot_dir() + "/error_box_long_message.png"));
            }
            box->close();
            support::deliver_events();
            EXPECT_FALSE(box);
        }
    }
}

// A save that fails shows the file's path, and a file may have a name of 255
// bytes: without places to wrap, such a box grows past the screen and its
// buttons out of reach.
TEST_F(desktop_ui_theme_test, every_box_with_a_long_path_fits_the_screen)
{
    const QString folder = "/home/someone/Documents/projects/2024/notes/";
    // Each file name fills 255 bytes: 251 letters plus four for the extension, or 85 characters of
    // three bytes each in UTF-8. None offers a space to wrap at, and the last path has backslashes
    // as separators.
    const QString paths[] = {
        folder + QString(251, 'a') + ".txt",
        folder + QString(QChar(0x6587)).repeated(85),
        "C:\\Users\\someone\\Documents\\" + QString(251, 'b') + ".txt",
    };
    const std::vector<box_kind> kinds = box_kinds();
    for (const auto& kind : kinds) {
        for (const QString& path : paths) {
            SCOPED_TRACE(std::string(kind.kind) + " " + path.left(24).toStdString());
            // At under 400 characters the message stays below the cut, so it must appear whole.
            const QString message = "Can't save document: Can't write file " + path + ": File name too long";
            kind.show(message);
            QPointer<QMessageBox> box = top_level<QMessageBox>();
            ASSERT_TRUE(box);
            // The size of the window frame is known only once the window is on screen, and the
            // width check below includes it.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            EXPECT_EQ(box->text(), message);
            EXPECT_EQ(shown_text(*box), message);
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_LE(box->frameGeometry().width(), screen.width());
            // The hint is checked as well, because a window system may shrink a window whose
            // layout still asks for more than the screen.
            EXPECT_LE(box->sizeHint().width(), screen.width());
            if (kind.kind == std::string("error") && path == paths[0]) {
                QDir().mkpath(support::screenshot_dir());
                EXPECT_TRUE(box->grab().save(support::screenshot_dir() + "/error_box_long_path.png"));
            }
            box->close();
            support::deliver_events();
            EXPECT_FALSE(box);
        }
    }
}

// Messages end in a server's own words; a reply that looks like markup is
// shown as the characters it is, never drawn as bold text or a fetched image.
TEST_F(desktop_ui_theme_test, every_box_shows_markup_in_a_message_as_plain_text)
{
    const QString markup = "<b>Quota exceeded</b> <img src=\"http://127.0.0.1:1/x.png\"> <a href=\"#\">retry</a>";
    const std::vector<box_kind> kinds = box_kinds();
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        kind.show(markup);
        QPointer<QMessageBox> box = top_level<QMessageBox>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), markup);
        // Left to its default, a QMessageBox guesses from the text whether it is markup, so the
        // format has to be set.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown_text(*box), markup);
        const auto* view = box->findChild<quobit::ui::message_text_view*>();
        ASSERT_NE(view, nullptr);
        // toHtml() escapes a literal angle bracket. Had the view parsed the message, the tag would
        // have become formatting and this sequence would be absent.
        EXPECT_TRUE(view->toHtml().contains("&lt;b&gt;")) << "markup shown as its characters";
        box->close();
        support::deliver_events();
        EXPECT_FALSE(box);
    }
}

// A path selected and copied from a box must name the file: the box shows
// the message's own characters and wraps it where it must without adding any.
TEST_F(desktop_ui_theme_test, a_path_copied_from_a_box_is_the_path)
{
    // Each symbol is a pair of code points drawn as one, four UTF-16 units long. Forty repeats of
    // both give a run of 320 units with no space, where a careless break could split a symbol.
    const QString thumbs = QString::fromUcs4(U"\U0001F44D\U0001F3FD");
    const QString flag = QString::fromUcs4(U"\U0001F1EB\U0001F1EE");
    const QString paths[] = {
        "/home/someone/Documents/projects/2024/notes/" + QString(251, 'a') + ".txt",
        "/home/someone/" + (thumbs + flag).repeated(40) + ".txt",
    };
    const std::vector<box_kind> kinds = box_kinds();
    for (const auto& kind : kinds) {
        for (const QString& path : paths) {
            SCOPED_TRACE(std::string(kind.kind) + " " + path.left(24).toStdString());
            kind.show("Can't write file " + path);
            QPointer<QMessageBox> box = top_level<QMessageBox>();
            ASSERT_TRUE(box);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            auto* view = box->findChild<quobit::ui::message_text_view*>();
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->isVisible());
            // What the user selects of the path is the path.
            QTextCursor selection(view->document());
            // Characters added to help wrapping would break up the path, and indexOf() would give
            // -1. Otherwise it is found right after the 17 characters of the introduction.
            const int start = static_cast<int>(view->toPlainText().indexOf(path));
            ASSERT_GE(start, 0);
            selection.setPosition(start);
            // Cursor positions count UTF-16 units, as QString does, so the path's size leads
            // exactly to its end even with emoji in it.
            selection.setPosition(start + static_cast<int>(path.size()), QTextCursor::KeepAnchor);
            view->setTextCursor(selection);
            view->copy();
            EXPECT_EQ(QApplication::clipboard()->text(), path);
            // The whole text shows: the view is as tall as its wrapped lines.
            view->document()->documentLayout()->documentSize();
            // The document's height is a fraction, and the cast drops the part below a pixel: 84.6
            // asks for a view at least 84 high.
            EXPECT_GE(view->height(), static_cast<int>(view->document()->size().height()));
            EXPECT_LE(box->frameGeometry().width(), box->screen()->availableGeometry().width());
            if (kind.kind == std::string("error") && path == paths[1]) {
                QDir().mkpath(support::screenshot_dir());
                EXPECT_TRUE(box->grab().save(support::screenshot_dir() + "/error_box_emoji_path.png"));
            }
            box->close();
            support::deliver_events();
            EXPECT_FALSE(box);
        }
    }
}

TEST_F(desktop_ui_theme_test, font_dialog_answers_only_when_accepted_and_goes_away)
{
    const QFont initial = QApplication::font();
    for (bool accept : {false, true}) {
        // Stays empty unless the callback runs, so a cancelled dialog can be told from one that
        // returned the initial font.
        std::optional<QFont> chosen;
        theme.show_font_dialog(initial, nullptr, [&](const QFont& font) { chosen = font; });
        QPointer<QFontDialog> dialog = top_level<QFontDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isModal());
        if (accept)
            dialog->accept();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog) << "not deleted inside its own signal";
        support::deliver_events();
        // Cancelling gives no answer at all, unlike the file dialogs, which report an empty path.
        EXPECT_EQ(chosen.has_value(), accept);
        EXPECT_FALSE(dialog);
    }
}

TEST_F(desktop_ui_theme_test, file_choices_answer_once)
{
    for (bool save : {false, true}) {
        // Collects every answer, so that both a missing and a repeated one would fail.
        std::vector<QString> answers;
        if (save)
            theme.choose_save_file(nullptr, "Save file as", "name.txt", {},
                                   [&](const QString& p) { answers.push_back(p); });
        else
            theme.choose_open_file(nullptr, "Open document", {}, {}, [&](const QString& p) { answers.push_back(p); });
        QPointer<QFileDialog> dialog = top_level<QFileDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), save ? "Save file as" : "Open document");
        EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->reject();
        support::deliver_events();
        // A cancelled choice still answers, once and with an empty string, so the caller learns
        // that the dialog is over.
        EXPECT_EQ(answers, std::vector<QString>{QString()});
        EXPECT_FALSE(dialog);
    }
}

// The colour that a theme's style gives a main window's separators.
QColor separator_color_of(desktop_ui_theme& theme)
{
    // Paints a separator of a single pixel and reads it back. A main window is passed as the
    // widget, because the style keeps its own separator line for those.
    const std::unique_ptr<QStyle> style = theme.create_style();
    QMainWindow window;
    QStyleOption option;
    option.rect = QRect(0, 0, 1, 1);
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &option, &painter, &window);
    }
    return image.pixelColor(0, 0);
}

TEST_F(desktop_ui_theme_test, style_draws_separators_in_the_border_colour_without_a_style_sheet)
{
    auto style = theme.create_style();
    ASSERT_NE(dynamic_cast<quobit::ui::desktop::desktop_style*>(style.get()), nullptr);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_LayoutVerticalSpacing), 10);
    EXPECT_EQ(separator_color_of(theme), QColor(0xCC, 0xCC, 0xCC));

    // Overriding the virtual colour is enough to change the separators: create_style() asks the
    // theme and does not use a fixed grey.
    struct other_theme : desktop_ui_theme {
        QColor border_color() const override { return QColor("#ABCDEF"); }
    } other;
    EXPECT_EQ(separator_color_of(other), QColor(0xAB, 0xCD, 0xEF));

    // No application style sheet: Qt's style-sheet engine would stand in front
    // of every widget's drawing.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    theme.apply_style_sheet(*qApp);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    qApp->setStyleSheet(before);
}

TEST(ui_theme, installing_replaces_and_destroys_the_previous_theme)
{
    // Counts its destructions in an int of the test, which must outlive it. Installing the second
    // theme ends the only instance while that int still exists.
    struct counted : support::recording_ui_theme {
        explicit counted(int& destroyed) : destroyed_(destroyed) {}
        ~counted() override { ++destroyed_; }
        int& destroyed_;
    };
    int destroyed = 0;
    auto first = std::make_unique<counted>(destroyed);
    // Taken before the move, which leaves first null.
    auto* first_ptr = first.get();
    quobit::ui::ui_theme::set_instance(std::move(first));
    EXPECT_EQ(&quobit::ui::ui_theme::instance(), first_ptr);
    auto& second = support::recording_ui_theme::install();
    // The old theme dies during the installation, so references to it must not be kept across one.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(&quobit::ui::ui_theme::instance(), &second);
}

TEST(ui_theme, fonts_follow_the_application_font)
{
    const auto& theme = support::recording_ui_theme::install();
    const QFont app = QApplication::font();
    // The heading has a fixed size in pixels, while the sizes below follow the application font.
    // At 10 points the title and large fonts have 14, the small one 8 and the smaller one 7.
    EXPECT_EQ(theme.heading_font().pixelSize(), 36);
    EXPECT_EQ(theme.title_font().pointSize(), app.pointSize() + 4);
    EXPECT_EQ(theme.title_font().weight(), QFont::Bold);
    EXPECT_EQ(theme.large_font().pointSize(), app.pointSize() + 4);
    EXPECT_EQ(theme.small_font().pointSize(), app.pointSize() - 2);
    EXPECT_EQ(theme.smaller_font().pointSize(), app.pointSize() - 3);
    EXPECT_EQ(theme.border_color(), QColor("#CCCCCC"));
    EXPECT_EQ(theme.light_background_color(), QColor("#f3f3f3"));
    EXPECT_EQ(theme.platform_hint(), 0);
}

} // namespace
