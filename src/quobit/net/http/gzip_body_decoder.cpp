#include "quobit/net/http/gzip_body_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <string>

namespace quobit::net {

namespace {

// The most bytes handed to zlib in one call: its counts are 32-bit.
constexpr std::size_t longest_call = std::size_t(1) << 30;

bool same_name(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

struct gzip_body_decoder::stream {
    z_stream z{};
};

bool gzip_body_decoder::reads(std::string_view encoding)
{
    return same_name(encoding, "gzip") || same_name(encoding, "x-gzip");
}

gzip_body_decoder::gzip_body_decoder() : stream_(std::make_unique<stream>())
{
    // 16 + the largest window: gzip members only, no zlib or raw streams.
    if (inflateInit2(&stream_->z, 16 + MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
}

gzip_body_decoder::~gzip_body_decoder()
{
    inflateEnd(&stream_->z);
}

void gzip_body_decoder::give(std::string_view encoded)
{
    if (broken_ || encoded.empty())
        return;
    if (used_ > 0) {
        pending_.erase(0, used_);
        used_ = 0;
    }
    pending_.append(encoded);
}

bool gzip_body_decoder::inflate(std::string& out, std::size_t most)
{
    if (broken_)
        return false;
    z_stream& z = stream_->z;
    std::size_t produced = 0;
    while (has_work() && produced < most) {
        const std::size_t room = std::min(most - produced, longest_call);
        const std::size_t had = out.size();
        if (had + room > out.capacity())
            out.reserve(std::max(had + room, 2 * out.capacity()));
        out.resize(had + room);
        z.next_in = reinterpret_cast<Bytef*>(pending_.data() + used_);
        z.avail_in = static_cast<uInt>(std::min(pending_.size() - used_, longest_call));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        z.avail_out = static_cast<uInt>(room);
        const uInt in_before = z.avail_in;
        const int status = ::inflate(&z, Z_NO_FLUSH);
        const std::size_t consumed = in_before - z.avail_in;
        const std::size_t written = room - z.avail_out;
        out.resize(had + written);
        used_ += consumed;
        produced += written;
        if (consumed > 0)
            between_members_ = false;
        // A full output may leave decoded bytes held in the stream, with or
        // without input left: the next call takes them.
        output_held_ = z.avail_out == 0;
        if (status == Z_STREAM_END) {
            // Its length and checksum matched; another member may follow.
            inflateReset(&z);
            between_members_ = true;
            output_held_ = false;
            continue;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            broken_ = true;
            output_held_ = false;
            pending_.clear();
            used_ = 0;
            return false;
        }
        if (consumed == 0 && written == 0) {
            output_held_ = false;
            break; // no progress possible: the member needs more bytes
        }
    }
    if (used_ == pending_.size()) {
        pending_.clear();
        used_ = 0;
    }
    return true;
}

bool gzip_body_decoder::is_whole() const noexcept
{
    return !broken_ && !has_work() && between_members_;
}

} // namespace quobit::net
