#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/document.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

namespace quobit {

// A document that stands among the open documents at once and holds the real
// document once its content has loaded.
class loadable_document : public virtual document {
public:
    boost::signals2::signal<void(document*)> loaded;
    boost::signals2::signal<void(const std::wstring&)> load_failed;

    loadable_document(const std::wstring& name, async::event_queue& queue);
    ~loadable_document() override;

    std::wstring get_name() const override { return name_; }
    bool is_modified() const override { return loaded_ && loaded_->is_modified(); }
    handle_type save(const save_completion& completion) override;

    document* get_loaded_document() const { return loaded_.get(); }
    const std::wstring& get_load_error() const { return load_error_; }

protected:
    void set_loaded_document(std::unique_ptr<document>&& doc);
    void fail_load(const std::wstring& error);

private:
    async::event_queue& queue_;
    std::wstring name_;
    std::wstring load_error_;
    std::unique_ptr<document> loaded_;
    boost::signals2::scoped_connection connections_[4];
};

} // namespace quobit
