/*
 * Compresses a whole buffer in memory with a single zlib call.
 */
#include "support/gzipped.h"

#include <zlib.h>

#include <stdexcept>

namespace support {

std::string gzipped(std::string_view plain)
{
    z_stream z{};
    // 16 + the largest window: a gzip header and trailer around the stream.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzipped: deflateInit2 failed");
    // deflateBound gives the largest size the output can take, so one deflate call with Z_FINISH
    // has room to finish.
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    // Cut from the bound to the bytes really written.
    out.resize(z.total_out);
    // Comes before the status check so that the throw doesn't leak zlib's state.
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        throw std::runtime_error("gzipped: deflate failed");
    return out;
}

} // namespace support
