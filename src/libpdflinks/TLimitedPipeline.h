#pragma once

#include <cstddef>
#include <qpdf/Pipeline.hh>
#include <string>

namespace pdflinks {

// The end of a decoding chain: keeps the decoded bytes and stops the decoder, by throwing, as soon
// as they would pass the limit, so a small stream cannot expand into gigabytes.
class TLimitedPipeline : public Pipeline
{
public:
    explicit TLimitedPipeline(size_t limit)
        : Pipeline("hot-area data", nullptr)
        , m_limit(limit)
    {
    }

    void write(unsigned char const* data, size_t length) override;
    void finish() override { }

    bool Exceeded() const { return m_exceeded; }
    std::string& Data() { return m_data; }

private:
    size_t m_limit;
    bool m_exceeded = false;
    std::string m_data;
};

} // namespace pdflinks
