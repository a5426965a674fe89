// Renders the shared widgets as the desktop program shows them and writes them
// as PNGs under the build folder, for a look by eye; also checks the spacing
// that the desktop form layout gives.

#include "quobit/ui/widgets/dock_widget.h"
#include "quobit/ui/widgets/form_widget.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/list_edit_widget.h"
#include "quobit/ui/widgets/panel_header_widget.h"

#include "support/build_tree_paths.h"
#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Gives the widget tests below a theme before they build anything, and a shared way to show a
// widget and write it to a PNG. A test hands its finished window to save, and may then read
// geometry from it, since the window has been laid out by the time save returns.
class screenshot_test : public ::testing::Test {
protected:
    void SetUp() override { support::recording_ui_theme::install(); }

    // Shows the widget, waits until the window system has exposed it, then grabs it, so the
    // picture holds a laid-out widget. The ASSERT macros need a function returning void, and a
    // failure in one leaves save alone: the calling test runs on.
    static void save(QWidget& widget, const char* name)
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        // mkpath also succeeds when the folder is already there, so the tests can run in any
        // order; the image save below fails if the folder could not be made.
        QDir().mkpath(support::screenshot_dir());
        const QString path = support::screenshot_dir() + "/" + name + ".png";
        ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
    }
};

TEST_F(screenshot_test, form)
{
    // The window lives on the stack and owns what its layout takes in, so the raw pointers kept
    // below stay valid until the test ends.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* form = new quobit::ui::form_widget(nullptr, false);
    layout->addWidget(form);
    form->add_title("Create Account", new QLabel("Register with your invite code"));
    auto* email = new QLineEdit;
    auto* password = new QLineEdit;
    form->add_row("E-mail:", email);
    form->add_row("Password:", password, new QLabel("At least 8 characters."));
    form->begin_section("Profile");
    auto* name = new QLineEdit;
    form->add_row("Name:", name);
    form->add_widget(new QCheckBox("Show the toolbar"));
    form->end_section();
    form->add_centered_widget(new QPushButton("Register"));
    form->add_stretch(1);
    window.resize(380, 420);
    save(window, "form");

    // The desktop layout: a row's label sits right above its field, rows are
    // 10 px apart, and the section's box is 30 px below what precedes it.
    const auto labels = form->findChildren<QLabel*>();
    // Finds a label by its exact text, colon included, and gives nullptr when none matches, so the
    // callers assert on the result before they read its geometry.
    const auto label_of = [&](const QString& text) -> QLabel* {
        for (QLabel* l : labels)
            if (l->text() == text)
                return l;
        return nullptr;
    };
    ASSERT_TRUE(label_of("E-mail:") && label_of("Password:"));
    // QRect::bottom() is top + height - 1: a label at top 20 with height 10 has bottom 29, and the
    // first row below it is 30. Hence the + 1 in each of these sums, before any gap is added.
    EXPECT_EQ(label_of("E-mail:")->geometry().bottom() + 1, email->geometry().top());
    EXPECT_EQ(email->geometry().bottom() + 1 + 10, label_of("Password:")->geometry().top());
    const QLabel* hint = label_of("At least 8 characters.");
    ASSERT_TRUE(hint);
    EXPECT_EQ(password->geometry().bottom() + 1, hint->geometry().top());
    // The field's parent is the section's box, so the 30 px are measured to the box and not to the
    // field inside it.
    const QWidget* box = name->parentWidget();
    EXPECT_EQ(hint->geometry().bottom() + 1 + 30, box->geometry().top());
}

// A list of texts with a small form as its editor.
class text_list : public quobit::ui::list_edit_widget {
public:
    // Delegates so that one pointer reaches both the base class and editor_: the base is
    // constructed before editor_ exists, so the editor has to be made ahead of both.
    text_list() : text_list(new QPlainTextEdit) {}

private:
    explicit text_list(QPlainTextEdit* editor) : list_edit_widget(editor, nullptr), editor_(editor) {}

    // Items travel as a QVariant holding a QString; reading and writing both use plain text, so
    // markup in an item is not interpreted on the way.
    QVariant get_editor_item() override { return editor_->toPlainText(); }
    void set_editor_item(const QVariant& value) override { editor_->setPlainText(value.toString()); }
    void clear_editor() override { editor_->clear(); }
    QVariant create_item() override { return QString("New Action"); }
    QString item_text(const QVariant& value) override { return value.toString(); }
    QIcon item_icon(const QVariant&) override { return quobit::ui::image_icon("action"); }

    QPlainTextEdit* editor_;
};

TEST_F(screenshot_test, editable_list)
{
    text_list list;
    for (const char* text : {"Check Grammar", "Improve Text", "Enrich Text"})
        list.add_item(QString(text));
    // The callbacks do nothing, because the test needs the buttons to be drawn and never presses
    // them.
    list.add_action(quobit::ui::image_icon("library-add-blue"), "Add Default Actions", [] {});
    list.add_action(quobit::ui::image_icon("reset-settings-blue"), "Reset", [] {});
    list.resize(640, 320);
    save(list, "editable_list");
    EXPECT_EQ(list.list()->count(), 3);
}

class documents_dock : public quobit::ui::dock_widget {
public:
    documents_dock() : dock_widget("Cloud Documents", nullptr) {}

protected:
    // A virtual call made inside the base constructor would not reach this override, so these
    // actions depend on the base calling it after construction.
    void add_title_bar_actions(QToolBar* toolbar) override
    {
        toolbar->addAction(quobit::ui::image_icon("document-add-16"), "New Document");
        toolbar->addAction(quobit::ui::image_icon("document-upload-16"), "Upload");
    }
};

TEST_F(screenshot_test, dock_and_panel_headers)
{
    QMainWindow window;
    auto* dock = new documents_dock;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Without margins and spacing the panel header lies flush against the dock's edges and the
    // list below it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new quobit::ui::panel_header_widget("Chat", nullptr);
    auto* reset = new QAction(quobit::ui::image_icon("clear-all"), "Reset Chat", header);
    header->add_action(reset);
    layout->addWidget(header);
    layout->addWidget(new QListWidget);
    dock->setWidget(content);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.setCentralWidget(new QPlainTextEdit("Central text"));
    window.resize(640, 360);
    save(window, "dock_header");
}

} // namespace
