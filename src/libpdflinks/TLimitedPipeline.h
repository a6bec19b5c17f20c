#pragma once

#include <cstddef>
#include <qpdf/Pipeline.hh>

namespace pdflinks {

// The end of a decoding chain: keeps the decoded bytes and stops the decoder, by throwing, as soon
// as they would pass the limit, so a small stream cannot expand into gigabytes. The bytes grow by
// realloc, which moves large blocks by remapping rather than copying.
class TLimitedPipeline : public Pipeline
{
public:
    explicit TLimitedPipeline(size_t limit) : Pipeline("hot-area data", nullptr), m_limit(limit) {}
    ~TLimitedPipeline() override;
    TLimitedPipeline(const TLimitedPipeline&) = delete;
    TLimitedPipeline& operator=(const TLimitedPipeline&) = delete;

    void write(unsigned char const* data, size_t length) override;
    void finish() override {}

    // For a decoder that writes in one pass: room for the whole limit in an empty sink (pages that
    // are never written are never touched), then the size it wrote, to which the room shrinks.
    unsigned char* Room();
    void Commit(size_t size);

    size_t Limit() const { return m_limit; }
    bool Exceeded() const { return m_exceeded; }
    const unsigned char* Data() const { return m_bytes; }
    size_t Size() const { return m_size; }

private:
    size_t m_limit;
    bool m_exceeded = false;
    unsigned char* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace pdflinks
