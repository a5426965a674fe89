#pragma once

#include <string>

namespace quobit {

// Base URL of the cloud service built into the program (a build setting).
extern const std::string default_server_url;

// The settings fixed for one run of the program, read from the command line.
class application_config {
public:
    // What the command line asks for: start the program, or stop at once
    // because the help or version text was printed (a success) or because an
    // error was printed.
    enum class command_line_result { start, info_printed, error_printed };

    application_config();
    virtual ~application_config() = default;

    application_config(const application_config&) = default;
    application_config& operator=(const application_config&) = default;

    bool fake_cloud() const { return fake_cloud_; }
    void set_fake_cloud(bool value) { fake_cloud_ = value; }

    const std::wstring& server_url() const { return server_url_; }
    void set_server_url(const std::wstring& value) { server_url_ = value; }

    bool use_openai() const { return use_openai_; }
    void set_use_openai(bool value) { use_openai_ = value; }

    const std::wstring& openai_key() const { return openai_key_; }
    void set_openai_key(const std::wstring& value) { openai_key_ = value; }

    const std::wstring& openai_model() const { return openai_model_; }
    void set_openai_model(const std::wstring& value) { openai_model_ = value; }

    // Fills the fields from the command line and says whether to go on starting.
    // With "openai" and no "openai-key" the key is read from the environment
    // variable OPENAI_API_KEY, which keeps it off the visible command line.
    command_line_result parse_command_line(int argc, char** argv, const std::string& program_name);

private:
    bool fake_cloud_ = false;
    std::wstring server_url_;
    bool use_openai_ = false;
    std::wstring openai_key_;
    std::wstring openai_model_ = L"gpt-5.1";
};

} // namespace quobit
