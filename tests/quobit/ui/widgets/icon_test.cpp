/*
 * Tests the built-in images and the widget that picks an icon file. The first part loads images
 * from the resource folder and checks that they draw something or have the right size. The second
 * part drives the chooser through its buttons: a recording theme plays the file dialog with
 * answers queued in advance and keeps the message boxes that would be shown. Answers reach the
 * chooser when events are delivered, so a test queues one, clicks, and then delivers.
 */
#include "quobit/ui/text_actions/icon_select_widget.h"
#include "quobit/ui/widgets/image_icon.h"

#include "support/ui/recording_ui_theme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using support::recording_ui_theme;

namespace {

TEST(image_resources, every_svg_is_a_drawable_resource)
{
    quobit::ui::init_image_resources();
    // Every SVG of the resource folder, by the name the code asks for.
    const QStringList files = QDir(":/images").entryList({"*.svg"}, QDir::Files, QDir::Name);
    // The fixed count has to change whenever an SVG is added or removed. It also catches an empty
    // listing, for which the loop below would check nothing and pass.
    EXPECT_EQ(files.size(), 93);
    for (const QString& file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = quobit::ui::image_icon(name);
        const QImage image = icon.pixmap(QSize(24, 24)).toImage();
        ASSERT_FALSE(image.isNull());
        // An SVG that draws nothing can still give a pixmap of the right size, fully transparent,
        // so the loops look for one pixel with alpha above 0 and stop there.
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted);
    }
    EXPECT_TRUE(quobit::ui::image_icon("no-such-icon").pixmap(QSize(24, 24)).isNull());
}

TEST(image_resources, application_pngs_have_their_sizes)
{
    quobit::ui::init_image_resources();
    EXPECT_EQ(QImage(":/images/icon-colored.png").isNull(), false);
    // A missing file loads as a null image of size 0 x 0, so the size check covers missing files
    // as well.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_EQ(QImage(QString(":/images/icon-colored-%1.png").arg(size)).size(), QSize(size, size)) << size;
    }
    for (int size : {16, 22, 24, 32, 48}) {
        EXPECT_EQ(QImage(QString(":/images/app-icon-blue-%1.png").arg(size)).size(), QSize(size, size)) << size;
    }
}

TEST(image_resources, icon_data_of_a_resource)
{
    const auto data = quobit::ui::load_image_icon_data("add");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->get_format(), "svg");
    QFile file(":/images/add.svg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(data->get_base64(), file.readAll().toBase64().toStdString());
    EXPECT_FALSE(quobit::ui::load_image_icon_data("no-such-icon").has_value());

    const QIcon icon = quobit::ui::text_action_icon(*data);
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
}

QByteArray png_bytes(QSize size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// BMP keeps the pixels uncompressed: 2000 x 1000 at 3 bytes each is about 6 MB, far above the
// 65536 byte limit. A PNG in one colour would shrink below it.
QByteArray bmp_bytes(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

class icon_select_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = &recording_ui_theme::install();
        ASSERT_TRUE(dir.isValid());
        chooser.changed.connect([this] { ++changes; });
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    void upload(const QString& path)
    {
        // The answer has to be queued before the click that asks for it. An empty path stands for
        // a cancelled dialog.
        theme->open_file_answers.push_back(path);
        upload_button()->click();
        support::deliver_events();
    }

    QToolButton* upload_button() const { return tool_button("Upload icon…"); }
    QToolButton* clear_button() const { return tool_button("Clear icon"); }
    QToolButton* tool_button(const QString& tip) const
    {
        for (auto* b : chooser.findChildren<QToolButton*>())
            if (b->toolTip() == tip)
                return b;
        return nullptr;
    }

    recording_ui_theme* theme = nullptr;
    QTemporaryDir dir;
    quobit::ui::icon_select_widget chooser{nullptr};
    int changes = 0;
};

TEST_F(icon_select_widget_test, small_files_are_kept_as_they_are_and_large_ones_become_png)
{
    // Zero bytes after the end of a PNG do not disturb the decoder, so padding can set the file
    // size. The two files differ by one byte, 65536 and 65537, which pins the limit as inclusive.
    QByteArray exactly_limit = png_bytes(QSize(20, 20), Qt::red);
    exactly_limit.append(QByteArray(65536 - exactly_limit.size(), '\0'));
    QByteArray over_limit = png_bytes(QSize(20, 20), Qt::red);
    over_limit.append(QByteArray(65537 - over_limit.size(), '\0'));
    const QByteArray small = png_bytes(QSize(8, 8), Qt::blue);

    // The format of an unchanged file comes from its name, in lower case, and is empty without a
    // suffix, even when the content is a PNG. Converted images fit into 16 x 16 with their
    // proportions kept: for 2000 x 1000 the height becomes 1000 * 16 / 2000 = 8.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        std::optional<QByteArray> stored; // none: converted to PNG
        std::string format;
        QSize png_size;
    } cases[] = {
        {"65536 bytes: unchanged", "limit.png", exactly_limit, exactly_limit, "png", {}},
        {"65537 bytes: converted", "over.png", over_limit, std::nullopt, "png", QSize(16, 16)},
        {"upper-case suffix", "ICON.PNG", small, small, "png", {}},
        {"no suffix", "icon", small, small, "", {}},
        {"svg stays svg", "mark.Svg", "<svg/>", QByteArray("<svg/>"), "svg", {}},
        {"2000 x 1000 becomes 16 x 8", "wide.bmp", bmp_bytes(QSize(2000, 1000)), std::nullopt, "png", QSize(16, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the table itself: a case expects unchanged bytes exactly when its file is within
        // the limit.
        ASSERT_EQ(c.bytes.size() <= 65536, c.stored.has_value());
        chooser.set_icon(std::nullopt);
        changes = 0;
        upload(write(c.file, c.bytes));
        ASSERT_TRUE(chooser.get_icon().has_value());
        EXPECT_EQ(chooser.get_icon()->get_format(), c.format);
        const QByteArray stored = QByteArray::fromBase64(QByteArray::fromStdString(chooser.get_icon()->get_base64()));
        if (c.stored) {
            EXPECT_EQ(stored, *c.stored);
        } else {
            QImage image;
            // Naming the format makes the load fail if the original BMP bytes were stored instead
            // of a PNG.
            ASSERT_TRUE(image.loadFromData(stored, "PNG"));
            EXPECT_EQ(image.size(), c.png_size);
        }
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(chooser.is_modified());
        EXPECT_TRUE(clear_button()->isEnabled());
        EXPECT_TRUE(theme->boxes.empty());
    }
    ASSERT_FALSE(theme->file_choices.empty());
    EXPECT_EQ(theme->file_choices[0].caption, "Select Icon");
    EXPECT_EQ(theme->file_choices[0].filter, "Images (*.svg *.png *.jpg *.ico)");
    EXPECT_FALSE(theme->file_choices[0].save);
}

TEST_F(icon_select_widget_test, failures_keep_the_previous_icon)
{
    const quobit::text_action_icon previous("PHN2Zy8+", "svg");
    const QString missing = dir.filePath("missing.png");
    // The error text depends on the platform, so it is taken from a failed open of the same
    // missing file.
    QFile probe(missing);
    probe.open(QIODevice::ReadOnly);
    const QString expected_read_error = "Failed to read icon file: " + probe.errorString();

    // The 70000 bytes put the noise file above the limit, so it has to be decoded for the
    // conversion, which is the step that fails here.
    const struct {
        const char* name;
        QString path;
        QString message;
    } cases[] = {
        {"unreadable file", missing, expected_read_error},
        {"large file that is no image", write("noise.png", QByteArray(70000, 'x')), "Failed to load icon image data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theme->boxes.clear();
        chooser.set_icon(previous);
        upload(c.path);
        EXPECT_EQ(chooser.get_icon(), previous);
        EXPECT_FALSE(chooser.is_modified());
        // The counter is not reset between cases, so the 0 also shows that set_icon at the top of
        // the loop emits nothing.
        EXPECT_EQ(changes, 0);
        ASSERT_EQ(theme->boxes.size(), 1u);
        EXPECT_EQ(theme->boxes[0].title, "Icon Error");
        EXPECT_EQ(theme->boxes[0].text, c.message);
        EXPECT_EQ(theme->boxes[0].parent, &chooser);
    }
}

TEST_F(icon_select_widget_test, cancel_clear_and_set_icon)
{
    EXPECT_FALSE(clear_button()->isEnabled());
    upload(QString());
    EXPECT_FALSE(chooser.get_icon().has_value());
    EXPECT_EQ(changes, 0);

    // Setting the icon from code counts as loading, not as editing: no signal, not modified. The
    // click further down removes the same icon as a user edit and causes both.
    chooser.set_icon(quobit::text_action_icon("PHN2Zy8+", "svg"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(chooser.is_modified());
    EXPECT_TRUE(clear_button()->isEnabled());

    clear_button()->click();
    EXPECT_FALSE(chooser.get_icon().has_value());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(chooser.is_modified());
    EXPECT_FALSE(clear_button()->isEnabled());
}

TEST_F(icon_select_widget_test, an_answer_after_the_chooser_is_gone_does_nothing)
{
    auto gone = std::make_unique<quobit::ui::icon_select_widget>(nullptr);
    theme->open_file_answers.push_back(write("x.png", png_bytes(QSize(4, 4), Qt::red)));
    for (auto* b : gone->findChildren<QToolButton*>())
        if (b->toolTip() == "Upload icon…")
            b->click();
    // The click has asked for a file and the answer is still pending. Destroying the chooser
    // before events are delivered makes the answer arrive with no receiver.
    gone.reset();
    support::deliver_events();
    EXPECT_TRUE(theme->boxes.empty());
}

} // namespace
