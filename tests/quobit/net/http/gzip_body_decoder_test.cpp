#include "quobit/net/http/gzip_body_decoder.h"

#include "support/gzipped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using quobit::net::gzip_body_decoder;

// Text that compresses into long matches and literals both.
std::string sample_text()
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i * 7919 % 1009) + " of the same words again\n";
    return text;
}

struct decoded {
    std::string body;
    bool whole = false;
    bool broken = false;
};

// Gives `encoded` in parts of `part` bytes and takes at most `most` bytes a
// call, as the reply reader does over turns of the event loop.
decoded decode(const std::string& encoded, std::size_t part, std::size_t most)
{
    gzip_body_decoder decoder;
    decoded out;
    for (std::size_t at = 0; at < encoded.size(); at += part) {
        decoder.give(std::string_view(encoded).substr(at, part));
        do {
            const std::size_t had = out.body.size();
            decoder.inflate(out.body, most);
            EXPECT_LE(out.body.size() - had, most);
        } while (decoder.has_work());
    }
    out.whole = decoder.is_whole();
    out.broken = decoder.is_broken();
    return out;
}

// However the bytes arrive and however little is taken at a time, a whole
// body decodes to its text, and one that breaks off anywhere is never whole.
TEST(gzip_body_decoder_test, body_is_whole_only_when_every_member_ended)
{
    const std::string text = sample_text();
    const std::string encoded = support::gzipped(text);
    struct split_case {
        std::size_t part;
        std::size_t most;
    };
    const std::vector<split_case> splits = {{1, 1}, {7, 3}, {encoded.size(), 1}, {1, 1 << 20}, {4096, 4096}};
    for (const split_case& split : splits) {
        SCOPED_TRACE(std::to_string(split.part) + " in, " + std::to_string(split.most) + " out");
        const decoded whole = decode(encoded, split.part, split.most);
        EXPECT_TRUE(whole.whole);
        EXPECT_TRUE(whole.body == text) << whole.body.size() << " bytes";

        const decoded two = decode(encoded + support::gzipped("and a second member"), split.part, split.most);
        EXPECT_TRUE(two.whole);
        EXPECT_TRUE(two.body == text + "and a second member");
    }
    // Every cut, the header's, the data's and the trailer's: no cut is whole.
    for (std::size_t cut : {std::size_t(0), std::size_t(5), std::size_t(10), encoded.size() / 2, encoded.size() - 8,
                            encoded.size() - 1}) {
        SCOPED_TRACE(cut);
        const decoded part = decode(encoded.substr(0, cut), 13, 64);
        EXPECT_EQ(part.whole, cut == 0); // nothing given is an empty body
        EXPECT_FALSE(part.broken);
        EXPECT_TRUE(text.compare(0, part.body.size(), part.body) == 0);
    }
}

TEST(gzip_body_decoder_test, bytes_that_are_not_gzip_or_fail_the_checksum_break_the_body)
{
    const std::string encoded = support::gzipped(sample_text());
    std::string bad_checksum = encoded;
    bad_checksum[encoded.size() - 6] ^= 0x01;
    std::string bad_length = encoded;
    bad_length[encoded.size() - 2] ^= 0x01;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"checksum", bad_checksum},
        {"length", bad_length},
        {"no gzip header", sample_text()},
        {"bytes after the member", encoded + "tail"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const decoded out = decode(bytes, 100, 1 << 20);
        EXPECT_TRUE(out.broken);
        EXPECT_FALSE(out.whole);
    }
    EXPECT_TRUE(gzip_body_decoder::reads("GZip"));
    EXPECT_TRUE(gzip_body_decoder::reads("x-gzip"));
    EXPECT_FALSE(gzip_body_decoder::reads("deflate"));
    EXPECT_FALSE(gzip_body_decoder::reads("gzip, br"));
}

} // namespace
