/*
 * Runs whole command lines through application_config::parse_command_line and checks the result,
 * the text on standard output and standard error, and the fields the config ends up with. `parse`
 * builds the argument array, captures both streams and returns everything as one parse_outcome;
 * the tests are mostly tables fed through it. The key variable in the environment decides how
 * --openai ends, and it belongs to the whole process, so the fixture clears it before a test and
 * restores it afterwards.
 */
#include "quobit/runtime/application_config.h"

#include "utf/utf16.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using command_line_result = quobit::application_config::command_line_result;
using enum command_line_result;

// Compared character by character, so the wrapped --log-level line and the blank line at the end
// count. The raw string ends only at a parenthesis followed by a quote; the wrapped line has them
// the other way round and is therefore still text.
const char* const help_text = R"(Usage: pelkora [options]

Options:
  --help                Show this help message
  --version             Show version information
  --fake-cloud          Use fake in-memory cloud client
  --openai              Use OpenAI API instead of cloud backend
  --openai-key arg      OpenAI API key (required with --openai)
  --openai-model arg    OpenAI model name
  --server-url arg      Override server URL

Logging options:
  --log-level arg       Log levels config (e.g. "prefix:trace,prefix:debug,info
                        ")
  --log-file arg        Path to log file

)";

// Expected in full, line end included, both when no key is given and when the given one is empty.
const char* const key_error = "Error: --openai-key is required when --openai is set\n";

// Copies the characters one by one without decoding them, which is enough for a URL in plain
// ASCII. A default with other letters would need a real conversion, as the cases with "ü" use.
std::wstring default_url()
{
    return std::wstring(quobit::default_server_url.begin(), quobit::default_server_url.end());
}

// What one run left behind. The config is kept as well, so that a test can look at its fields
// after a failed parse too.
struct parse_outcome {
    command_line_result result = command_line_result::error_printed;
    std::string out;
    std::string err;
    quobit::application_config config;
};

// Parses a command line with standard output and standard error captured.
parse_outcome parse(std::vector<std::string> args)
{
    // The parser gets its arguments as main would, with the program's path at index 0. The
    // pointers below are taken only after this insert, because it may move the strings; `args`
    // must not change size from then on.
    args.insert(args.begin(), "/usr/bin/pelkora");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // argv[argc] is null, as in main. The count passed on is args.size(), which leaves this entry
    // out.
    argv.push_back(nullptr);

    parse_outcome outcome;
    std::ostringstream out;
    std::ostringstream err;
    // Both streams are shared by the whole process. Their own buffers must be back before `out`
    // and `err` are destroyed, or later output would go to a buffer that is gone.
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    outcome.result = outcome.config.parse_command_line(static_cast<int>(args.size()), argv.data(), "pelkora");
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// Labels a failed case. The brackets keep empty arguments and blanks visible: {"--openai-key", ""}
// becomes "[--openai-key] [] ".
std::string join(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += "[" + a + "] ";
    return text;
}

// Every test runs without OPENAI_API_KEY; the variable is put back afterwards.
class application_config_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so whether it
        // is set is asked first. An empty optional then means "was not set".
        if (qEnvironmentVariableIsSet(key_variable))
            saved_key_ = qgetenv(key_variable);
        qunsetenv(key_variable);
    }

    void TearDown() override
    {
        // A test may have set the variable itself, so it has to be removed, not just left alone,
        // when there was none before.
        if (saved_key_)
            qputenv(key_variable, *saved_key_);
        else
            qunsetenv(key_variable);
    }

    static constexpr const char* key_variable = "OPENAI_API_KEY";

private:
    std::optional<QByteArray> saved_key_;
};

// The fields must be usable without any parsing. The server URL is also checked for its scheme and
// its ending, since comparing it with the constant it comes from would not notice a badly formed
// default.
TEST_F(application_config_test, defaults_before_parsing)
{
    const quobit::application_config config;
    EXPECT_FALSE(config.fake_cloud());
    EXPECT_EQ(config.server_url(), default_url());
    EXPECT_TRUE(config.server_url().starts_with(L"https://"));
    EXPECT_TRUE(config.server_url().ends_with(L"/api"));
    EXPECT_FALSE(config.use_openai());
    EXPECT_EQ(config.openai_key(), L"");
    EXPECT_EQ(config.openai_model(), L"gpt-5.1");
}

TEST_F(application_config_test, options_fill_the_fields)
{
    // The member defaults repeat those of an unparsed config, so a case names only the fields its
    // options change, and all the others are checked to have stayed as they were.
    struct expected_config {
        bool fake_cloud = false;
        std::wstring server_url = default_url();
        bool use_openai = false;
        std::wstring openai_key{};
        std::wstring openai_model = L"gpt-5.1";
    };
    struct option_case {
        std::vector<std::string> args;
        expected_config expected;
    };
    // A key or model without --openai is accepted but leaves the fields at their defaults. Log
    // options change none of the fields checked here, unknown options and stray words are passed
    // over, and "--fake" is enough for --fake-cloud. Arguments are UTF-8 bytes. The "bücher"
    // literal is split after \xbc because a hex escape takes in all the hex digits that follow,
    // and the "c" would be one of them.
    const std::vector<option_case> cases = {
        {{}, {}},
        {{"--fake-cloud"}, {.fake_cloud = true}},
        {{"--openai", "--openai-key", "sk-one"}, {.use_openai = true, .openai_key = L"sk-one"}},
        {{"--openai-key=sk-two", "--openai", "--openai-model", "gpt-x"},
         {.use_openai = true, .openai_key = L"sk-two", .openai_model = L"gpt-x"}},
        {{"--openai", "--openai-key", "k\xc3\xa4y"}, {.use_openai = true, .openai_key = utf::from_utf16(u"käy")}},
        {{"--openai-key", "sk-ignored", "--openai-model", "ignored"}, {}},
        {{"--server-url", "http://127.0.0.1:8080/api"}, {.server_url = L"http://127.0.0.1:8080/api"}},
        {{"--server-url=https://b\xc3\xbc"
          "cher.example/api"},
         {.server_url = utf::from_utf16(u"https://bücher.example/api")}},
        {{"--fake-cloud", "--server-url", "u", "--openai", "--openai-key", "k"},
         {.fake_cloud = true, .server_url = L"u", .use_openai = true, .openai_key = L"k"}},
        {{"--log-level", "text:debug,http:warn,info"}, {}},
        {{"--log-file", "/tmp/a folder/with blanks.log"}, {}},
        {{"--log-file=C:\\Users\\A B\\log.txt", "--log-level=debug"}, {}},
        {{"--no-such-option", "--other=3", "--third", "value", "stray", "-x"}, {}},
        {{"--fake"}, {.fake_cloud = true}},
    };
    for (const auto& c : cases) {
        const parse_outcome o = parse(c.args);
        const std::string args = join(c.args);
        EXPECT_EQ(o.result, start) << args;
        EXPECT_EQ(o.out, "") << args;
        // Options that are ignored are ignored silently: the table has unknown ones, and nothing
        // may be printed for them.
        EXPECT_EQ(o.err, "") << args;
        EXPECT_EQ(o.config.fake_cloud(), c.expected.fake_cloud) << args;
        EXPECT_EQ(o.config.server_url(), c.expected.server_url) << args;
        EXPECT_EQ(o.config.use_openai(), c.expected.use_openai) << args;
        EXPECT_EQ(o.config.openai_key(), c.expected.openai_key) << args;
        EXPECT_EQ(o.config.openai_model(), c.expected.openai_model) << args;
    }
}

TEST_F(application_config_test, help_version_and_errors_print_and_return_their_result)
{
    struct output_case {
        std::vector<std::string> args;
        command_line_result result;
        std::string out;
        std::string err;
    };
    // Help wins over version in either order, and a shortened name works for both. Version is
    // answered before the key is asked for: "--version --openai" without a key prints the version
    // and no error. An empty key given as an argument of its own counts as no key.
    const std::vector<output_case> cases = {
        {{"--help"}, info_printed, help_text, ""},
        {{"--help", "--version"}, info_printed, help_text, ""},
        {{"--version", "--help"}, info_printed, help_text, ""},
        {{"--hel"}, info_printed, help_text, ""},
        {{"--version"}, info_printed, "Pelkora 0.1.3\n", ""},
        {{"--vers"}, info_printed, "Pelkora 0.1.3\n", ""},
        {{"--version", "--openai"}, info_printed, "Pelkora 0.1.3\n", ""},
        {{"--openai"}, error_printed, "", key_error},
        {{"--openai", "--openai-model", "m"}, error_printed, "", key_error},
        {{"--openai", "--openai-key", ""}, error_printed, "", key_error},
    };
    for (const auto& c : cases) {
        const parse_outcome o = parse(c.args);
        const std::string args = join(c.args);
        EXPECT_EQ(o.result, c.result) << args;
        EXPECT_EQ(o.out, c.out) << args;
        EXPECT_EQ(o.err, c.err) << args;
        // --openai stands in some of these command lines, yet the field must stay false unless the
        // program is to start.
        EXPECT_FALSE(o.config.use_openai()) << args;
    }
}

TEST_F(application_config_test, command_line_rejected_by_the_option_library_is_an_error)
{
    struct rejected_case {
        std::vector<std::string> args;
        std::string option;
    };
    // Options with a missing value, options given twice, and flags given a value. "--open" is the
    // start of three options, --openai, --openai-key and --openai-model, so it can't be completed,
    // while "--openai" itself is an exact name.
    const std::vector<rejected_case> cases = {
        {{"--server-url"}, "--server-url"},
        {{"--openai", "--openai-key"}, "--openai-key"},
        {{"--log-level"}, "--log-level"},
        {{"--log-file"}, "--log-file"},
        {{"--server-url", "a", "--server-url", "b"}, "--server-url"},
        {{"--log-level", "debug", "--log-level=info"}, "--log-level"},
        {{"--fake-cloud=yes"}, "--fake-cloud"},
        {{"--help=1"}, "--help"},
        {{"--openai", "--openai-key="}, "--openai-key"},
        {{"--open"}, "--open"},
    };
    for (const auto& c : cases) {
        const parse_outcome o = parse(c.args);
        const std::string args = join(c.args);
        EXPECT_EQ(o.result, error_printed) << args;
        EXPECT_EQ(o.out, "") << args;
        EXPECT_TRUE(o.err.starts_with("Error: ")) << args << o.err;
        // The wording around the option is left open; only the prefix, the option's name and the
        // single line are fixed.
        EXPECT_NE(o.err.find(c.option), std::string::npos) << args << o.err;
        // The first line end must be the last character, so the message is exactly one line. For
        // empty text both sides would be npos and agree; the check for "Error: " above rules that
        // out.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << args << o.err;
        EXPECT_FALSE(o.config.use_openai()) << args;
    }
}

TEST_F(application_config_test, key_comes_from_the_environment_when_not_on_the_command_line)
{
    struct environment_case {
        // No value means the variable is unset, which is a case apart from a variable that is set
        // but empty.
        std::optional<QByteArray> variable;
        std::vector<std::string> args;
        command_line_result result;
        bool use_openai;
        std::wstring key;
    };
    // The key on the command line goes first, and the variable is used when that key is empty once
    // trimmed: "\n" falls back to "sk-from-env", and " sk-cmd\n" gives "sk-cmd". If both come out
    // empty, --openai fails. Without --openai the variable leaves no trace in the config.
    const std::vector<environment_case> cases = {
        {"sk-from-env", {"--openai"}, start, true, L"sk-from-env"},
        {"sk-from-env", {"--openai", "--openai-key", "sk-cmd"}, start, true, L"sk-cmd"},
        {"sk-from-env", {"--openai", "--openai-key", ""}, start, true, L"sk-from-env"},
        {"sk-from-env", {}, start, false, L""},
        {"sk-\xc3\xa4", {"--openai"}, start, true, utf::from_utf16(u"sk-ä")},
        {"", {"--openai"}, error_printed, false, L""},
        {std::nullopt, {"--openai"}, error_printed, false, L""},
        // A key read from a file with Windows line ends, or pasted with its
        // line end: the white space around it is no part of it.
        {"sk-from-env\r\n", {"--openai"}, start, true, L"sk-from-env"},
        {" \t\n", {"--openai"}, error_printed, false, L""},
        {"sk-from-env", {"--openai", "--openai-key", "\n"}, start, true, L"sk-from-env"},
        {std::nullopt, {"--openai", "--openai-key", " sk-cmd\n"}, start, true, L"sk-cmd"},
    };
    for (const auto& c : cases) {
        // The value set for one case stays in the environment for the next, so a case without a
        // variable has to remove it.
        if (c.variable)
            qputenv(key_variable, *c.variable);
        else
            qunsetenv(key_variable);
        const parse_outcome o = parse(c.args);
        const std::string what = join(c.args) + " with " + (c.variable ? c.variable->toStdString() : "no variable");
        EXPECT_EQ(o.result, c.result) << what;
        EXPECT_EQ(o.config.use_openai(), c.use_openai) << what;
        EXPECT_EQ(o.config.openai_key(), c.key) << what;
        EXPECT_EQ(o.out, "") << what;
        EXPECT_EQ(o.err, c.result == error_printed ? key_error : "") << what;
    }
}

TEST_F(application_config_test, key_is_never_printed)
{
    qputenv(key_variable, "sk-env-secret");
    // One case for each way a run can end with a key at hand: started with the key from either
    // source, help, version, and a parse error, since the last --server-url lacks its value. Both
    // keys contain "secret", so one search finds either of them.
    const std::vector<std::vector<std::string>> cases = {
        {"--openai"},
        {"--openai", "--openai-key", "sk-cmd-secret"},
        {"--openai", "--openai-key", "sk-cmd-secret", "--help"},
        {"--openai", "--openai-key", "sk-cmd-secret", "--version"},
        {"--openai", "--openai-key", "sk-cmd-secret", "--server-url"},
    };
    for (const auto& args : cases) {
        const parse_outcome o = parse(args);
        for (const std::string& text : {o.out, o.err}) {
            EXPECT_EQ(text.find("secret"), std::string::npos) << join(args) << text;
        }
    }
}

} // namespace
