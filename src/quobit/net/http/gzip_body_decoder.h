#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quobit::net {

// Inflates a reply body that the server sent gzip-compressed, as its bytes
// arrive, a bounded piece at a time.
//
// The transport decodes compressed replies itself rather than leave it to the
// toolkit: the toolkit hands on a compressed body that broke off as if it were
// whole (it drops the announced length and checks no end of stream), and it
// refuses a valid body that inflates to more than about 10 MB at a high ratio
// (a long document of repeated lines). Here a body is whole only when every
// gzip member it holds ended with its length and checksum read and matched;
// members may follow one another, as the format allows.
class gzip_body_decoder {
public:
    // Whether a Content-Encoding value names gzip ("gzip" or "x-gzip", any case).
    static bool reads(std::string_view encoding);

    gzip_body_decoder();
    ~gzip_body_decoder();

    gzip_body_decoder(const gzip_body_decoder&) = delete;
    gzip_body_decoder& operator=(const gzip_body_decoder&) = delete;

    // Adds encoded bytes after those given before.
    void give(std::string_view encoded);

    // Inflates given bytes and appends at most `most` decoded bytes to `out`.
    // False once the bytes are not gzip or fail their checksum; nothing more
    // is decoded then.
    bool inflate(std::string& out, std::size_t most);

    // Whether given bytes wait to be inflated, or decoded bytes to be taken.
    bool has_work() const noexcept { return used_ < pending_.size() || output_held_; }
    // Whether the bytes inflated so far failed.
    bool is_broken() const noexcept { return broken_; }
    // Whether everything given was inflated and ended a member: the body is
    // whole. True when nothing was given at all (an empty body).
    bool is_whole() const noexcept;

private:
    struct stream;

    std::unique_ptr<stream> stream_;
    std::string pending_;
    std::size_t used_ = 0;
    // Between members: the last one ended and no byte of the next was inflated.
    bool between_members_ = true;
    // The last inflate filled its output: the stream may hold decoded bytes.
    bool output_held_ = false;
    bool broken_ = false;
};

} // namespace quobit::net
