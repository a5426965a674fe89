/*
 * Tests how a level text, a console flag and a file path turn into working loggers. init_logging
 * replaces the process-wide default level, prefix table and sink list, and get_logger applies them
 * when it first creates a logger, so a test configures first and requests its logger afterwards.
 * That state and spdlog's registry outlive a single test, which is why the fixture drops the
 * loggers it handed out and restores the configuration. Results are read from the loggers, the log
 * file, captured std::cerr and, for sudden death, a child process.
 */
#include "quobit/runtime/logging.h"
#include "support/build_tree_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using spdlog::level::level_enum;

// Goes through UTF-8 and u8string because a path built from a plain std::string is read in the
// platform's narrow encoding, which on Windows would garble umlauts.
std::filesystem::path to_path(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Returns the bytes unchanged, without the Text flag, so checks on line ends see what is really in
// the file. A file that cannot be opened gives an empty array, which fails the contains checks
// that follow.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Restores the initial configuration and forgets the loggers a test made, so
// that every test starts from the state the program starts in.
class logging_test : public ::testing::Test {
protected:
    void TearDown() override
    {
        // An existing logger keeps its level and sinks through init_logging, so restoring the
        // configuration alone would leave this test's loggers behind for the next one.
        forget_loggers();
        quobit::init_logging(L"", true, {});
    }

    // The logger of that name; the first request in a test starts from no
    // logger, so that one made elsewhere in the run does not count.
    spdlog::logger* logger(const std::string& name)
    {
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
            spdlog::drop(name);
            names_.push_back(name);
        }
        return quobit::get_logger(name.c_str());
    }

    // Drops the loggers requested since the last call and clears the list, so the next request for
    // the same name creates a new logger under the current configuration. Pointers obtained from
    // logger() should not be used afterwards, since the registry gives up its reference.
    void forget_loggers()
    {
        for (const auto& name : names_)
            spdlog::drop(name);
        names_.clear();
    }

private:
    // Names requested through logger() since the last forget_loggers(); a name listed here is not
    // dropped again, so repeated requests in one test reach the same logger.
    std::vector<std::string> names_;
};

// Redirects std::cerr into a string for the lifetime of the object and puts the old buffer back on
// destruction, even when a failed ASSERT leaves the test early. Output written past std::cerr,
// such as through C stdio, is not caught.
class StderrCapture {
public:
    StderrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~StderrCapture() { std::cerr.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    // Must stay declared before old_: members are initialised in declaration order, and the
    // initialiser of old_ already hands this stream's buffer to std::cerr.
    std::ostringstream buffer_;
    std::streambuf* old_;
};

TEST(log_level_name_test, names_map_to_levels_and_anything_else_is_off)
{
    // Matching is exact: a capital letter, a trailing blank or a shortened name gives off, as does
    // the empty text. Two levels have a second spelling, warn and err.
    const std::vector<std::pair<std::wstring, level_enum>> cases = {
        {L"trace", spdlog::level::trace},  {L"debug", spdlog::level::debug},       {L"info", spdlog::level::info},
        {L"warning", spdlog::level::warn}, {L"warn", spdlog::level::warn},         {L"error", spdlog::level::err},
        {L"err", spdlog::level::err},      {L"critical", spdlog::level::critical}, {L"off", spdlog::level::off},
        {L"", spdlog::level::off},         {L"verbose", spdlog::level::off},       {L"Debug", spdlog::level::off},
        {L"debug ", spdlog::level::off},   {L"inf", spdlog::level::off},
    };
    for (const auto& [name, level] : cases) {
        EXPECT_EQ(quobit::parse_log_level(name), level) << std::string(name.begin(), name.end());
    }
}

TEST_F(logging_test, level_configuration_gives_each_logger_its_level)
{
    struct expectation {
        std::string logger;
        level_enum level;
    };
    struct level_case {
        std::wstring levels;
        std::vector<expectation> loggers;
    };
    // Items are separated by commas; one without a colon sets the default, one with a colon sets a
    // prefix, and the later of two equal ones wins. The longest matching prefix decides, whatever
    // the order, and it matches plain characters, so "text" also covers "textual". An empty item
    // turns the default off, but nothing counts after a final comma: "debug," stays debug while
    // "debug,," gives off. The split is at the first colon, so "http:debug:x" asks for the unknown
    // level "debug:x" and http is off.
    const std::vector<level_case> cases = {
        {L"", {{"http", spdlog::level::info}, {"text/agent", spdlog::level::info}}},
        {L"debug", {{"http", spdlog::level::debug}, {"cloud", spdlog::level::debug}}},
        {L"text:debug,http:warn,info",
         {{"text/agent", spdlog::level::debug}, {"http", spdlog::level::warn}, {"cloud", spdlog::level::info}}},
        {L"text/agent:trace,text:error", {{"text/agent", spdlog::level::trace}, {"text", spdlog::level::err}}},
        {L"text:trace,text/agent:error", {{"text/agent", spdlog::level::err}, {"textual", spdlog::level::trace}}},
        {L"verbose", {{"http", spdlog::level::off}, {"cloud", spdlog::level::off}}},
        {L"debug,,", {{"http", spdlog::level::off}}},
        {L"debug,", {{"http", spdlog::level::debug}}},
        {L"warn,,http:debug", {{"http", spdlog::level::debug}, {"cloud", spdlog::level::off}}},
        {L",", {{"http", spdlog::level::off}}},
        {L":debug", {{"http", spdlog::level::info}, {"text/agent", spdlog::level::info}}},
        {L"http:off", {{"http", spdlog::level::off}, {"cloud", spdlog::level::info}}},
        {L"http:debug,http:error", {{"http", spdlog::level::err}}},
        {L"error,debug", {{"cloud", spdlog::level::debug}}},
        {L"http/long:debug", {{"http", spdlog::level::info}}},
        {L"http:debug:x", {{"http", spdlog::level::off}}},
        {L"http:", {{"http", spdlog::level::off}, {"cloud", spdlog::level::info}}},
        // Logger names are UTF-8: a prefix keeps its non-ASCII letters.
        {L"\u00e4rger:debug", {{"\xc3\xa4rger/x", spdlog::level::debug}, {"\xe4rger", spdlog::level::info}}},
    };
    for (const auto& c : cases) {
        quobit::init_logging(c.levels, false, {});
        for (const auto& e : c.loggers) {
            EXPECT_EQ(logger(e.logger)->level(), e.level)
                << "levels \"" << std::string(c.levels.begin(), c.levels.end()) << "\", logger " << e.logger;
        }
        // Many cases reuse the names http and cloud; without this, the logger made for the first
        // case would keep its level and answer for the later ones.
        forget_loggers();
    }
}

TEST_F(logging_test, logger_is_created_once_and_keeps_its_level_and_sinks)
{
    quobit::init_logging(L"debug", false, {});
    spdlog::logger* first = logger("logging_test.once");
    EXPECT_EQ(first->level(), spdlog::level::debug);

    // The second configuration changes both level and sinks, yet only a logger created after it,
    // logging_test.other, picks up the error level.
    quobit::init_logging(L"error", true, {});
    EXPECT_EQ(logger("logging_test.once"), first);
    EXPECT_EQ(first->level(), spdlog::level::debug);
    EXPECT_EQ(logger("logging_test.other")->level(), spdlog::level::err);
}

TEST_F(logging_test, configuration_is_replaced_as_a_whole)
{
    quobit::init_logging(L"http:trace,error", true, {});
    EXPECT_EQ(quobit::log_default_level, spdlog::level::err);
    ASSERT_EQ(quobit::log_level_prefixes.size(), 1u);
    EXPECT_EQ(quobit::log_level_prefixes.at("http"), spdlog::level::trace);
    EXPECT_EQ(quobit::log_sinks.size(), 1u);

    // Nothing of the first call may survive: the http prefix is gone, the default is back at info
    // and the console sink is removed.
    quobit::init_logging(L"", false, {});
    EXPECT_EQ(quobit::log_default_level, spdlog::level::info);
    EXPECT_TRUE(quobit::log_level_prefixes.empty());
    EXPECT_TRUE(quobit::log_sinks.empty());
}

TEST_F(logging_test, without_sinks_loggers_discard_everything)
{
    quobit::init_logging(L"", false, {});
    spdlog::logger* silent = logger("logging_test.silent");
    // A logger made with no configured sinks gets a single null sink rather than an empty sink
    // list.
    ASSERT_EQ(silent->sinks().size(), 1u);
    EXPECT_NE(dynamic_cast<spdlog::sinks::null_sink_st*>(silent->sinks().front().get()), nullptr);
    silent->info("goes nowhere");
}

TEST_F(logging_test, file_sink_appends_to_existing_file_whose_path_has_blanks_and_umlauts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8("my logs/sub folder/pelkora \xc3\xa4\xc3\xb6\xc3\xbc.log"));
    // The folder has to exist before the old line can be written, since QFile does not create
    // folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old line\n");
    }

    quobit::init_logging(L"", false, to_path(path));
    spdlog::logger* log = logger("logging_test.file");
    log->info("new line {}", 1);
    log->debug("below the level");
    // An info line may still sit in a buffer, so it is flushed before the file is read.
    log->flush();

    const QByteArray content = read_file(path);
    EXPECT_TRUE(content.startsWith("old line\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("[logging_test.file] [info] new line 1\n")) << content.toStdString();
    EXPECT_FALSE(content.contains("below the level"));
    // One line end from the old content and one from the info line: the debug line left nothing
    // behind, and the old line was not overwritten.
    EXPECT_EQ(content.count('\n'), 2);
}

TEST_F(logging_test, file_sink_creates_missing_folders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither a nor b exists at this point; opening the log has to create both.
    const QString path = dir.filePath("a/b/new.log");

    quobit::init_logging(L"", false, to_path(path));
    spdlog::logger* log = logger("logging_test.new_file");
    log->warn("first");
    log->flush();
    EXPECT_TRUE(read_file(path).contains("[logging_test.new_file] [warning] first\n"));
}

// The program dies right after a line, with no destructor and no exit handler
// run, as a crash or a kill ends it: a warning or an error is in the file all
// the same, and so is every line logged before it.
TEST_F(logging_test, warnings_and_errors_are_in_the_file_when_the_program_dies_right_after_them)
{
    for (const char* level : {"warning", "error", "critical"}) {
        SCOPED_TRACE(level);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("dying.log");
        // A separate process is needed because the death would otherwise end the test run itself.
        // The arguments are the log path followed by two pairs of level and message.
        QProcess child;
        child.start(support::helper_program("log_then_exit"),
                    {path, "debug", "an ordinary line", QString::fromUtf8(level), "the last words"});
        // How the child ended is checked before the file, so a helper that failed to start or
        // stopped for another reason is reported with its own error text and not as a missing log
        // line.
        ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 3) << child.readAllStandardError().toStdString();

        const QByteArray content = read_file(path);
        EXPECT_TRUE(content.contains("[dying] [debug] an ordinary line\n")) << content.toStdString();
        // The level name is left out of this check because the same text serves all three levels
        // of the loop.
        EXPECT_TRUE(content.contains("] the last words\n")) << content.toStdString();
    }
}

TEST_F(logging_test, unopenable_log_file_warns_and_logging_goes_on)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder cannot be opened as a log file.
    StderrCapture err;
    // Only the file is given up: the console remains as the single sink, and the requested debug
    // level still applies.
    EXPECT_NO_THROW(quobit::init_logging(L"debug", true, to_path(dir.path())));
    EXPECT_NE(err.text().find("Warning: cannot open log file"), std::string::npos) << err.text();
    EXPECT_EQ(quobit::log_sinks.size(), 1u);
    EXPECT_EQ(quobit::log_default_level, spdlog::level::debug);
    EXPECT_EQ(logger("logging_test.no_file")->level(), spdlog::level::debug);
}

TEST_F(logging_test, command_line_configures_levels_and_file_and_ignores_other_options)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8("log dir/\xe2\x82\xac run.log"));
    const std::string file = path.toUtf8().toStdString();

    // The logging options are mixed with unrelated flags, an unrelated option that has a value,
    // and a stray word; none of these may disturb the parsing. The strings must outlive argv,
    // which points into them.
    std::vector<std::string> args = {
        "pelkora",    "--openai", "--openai-key", "K",    "--log-level", "logging_test.cmd:trace,warn",
        "--log-file", file,       "--fake-cloud", "stray"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());

    quobit::init_logging_from_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(quobit::log_default_level, spdlog::level::warn);
    // One sink for the console and one for the file.
    EXPECT_EQ(quobit::log_sinks.size(), 2u);

    spdlog::logger* log = logger("logging_test.cmd");
    EXPECT_EQ(log->level(), spdlog::level::trace);
    // This name is shorter than the prefix logging_test.cmd, so the prefix does not match and the
    // default, warn, applies.
    EXPECT_EQ(logger("logging_test")->level(), spdlog::level::warn);
    log->trace("traced");
    log->flush();
    EXPECT_TRUE(read_file(path).contains("[logging_test.cmd] [trace] traced\n"));
}

TEST_F(logging_test, command_line_without_logging_options_gives_console_at_info)
{
    // Starts from a different level and no sinks, so that info and one sink below can only come
    // from the command line call.
    quobit::init_logging(L"error", false, {});
    std::string program = "pelkora";
    char* argv[] = {program.data(), nullptr};
    quobit::init_logging_from_command_line(1, argv);
    EXPECT_EQ(quobit::log_default_level, spdlog::level::info);
    EXPECT_TRUE(quobit::log_level_prefixes.empty());
    EXPECT_EQ(quobit::log_sinks.size(), 1u);
}

TEST_F(logging_test, rejected_command_line_does_not_throw)
{
    // A missing value and a repeated option are both refused. The whole set of logging options is
    // then ignored: in the second case not even the first value, debug, is kept.
    const std::vector<std::vector<std::string>> cases = {
        {"pelkora", "--log-level"},
        {"pelkora", "--log-level", "debug", "--log-level", "info"},
        {"pelkora", "--log-file"},
    };
    // Copied for each case because argv needs writable characters.
    for (auto args : cases) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        StderrCapture err;
        EXPECT_NO_THROW(quobit::init_logging_from_command_line(static_cast<int>(argv.size()), argv.data()));
        EXPECT_NE(err.text().find("Warning: ignoring the logging options: "), std::string::npos) << err.text();
        EXPECT_EQ(quobit::log_default_level, spdlog::level::info);
        EXPECT_EQ(quobit::log_sinks.size(), 1u);
    }
}

} // namespace
