#pragma once

// Helpers of the link-data library's tests: generated books with their expectations, stderr
// capture, in-memory getBlock, a thread with a small stack.
#include "libpdflinks/PdfLinks.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace pdftest {

inline std::string BookPath(const std::string& name)
{
    return std::string(PDFLINKS_FIXTURE_DIR) + "/" + name + ".pdf";
}

inline void AppendAll(FILE* file, std::string& bytes)
{
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
}

inline std::string ReadFile(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        AppendAll(f, bytes);
        std::fclose(f);
    }
    return bytes;
}

// What make_pdf.py wrote beside a book: version, size and bytes of the block, and its records.
struct TExpectation {
    int version = 0;
    int size = -1;
    std::string block;
    QJsonArray records;
};

inline TExpectation Expectation(const std::string& name)
{
    QFile file(QString::fromStdString(std::string(PDFLINKS_FIXTURE_DIR) + "/" + name + ".json"));
    TExpectation e;
    if (!file.open(QIODevice::ReadOnly))
        return e;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    e.version = o.value(QStringLiteral("version")).toInt();
    e.size = o.value(QStringLiteral("size")).isNull() ? -1 : o.value(QStringLiteral("size")).toInt();
    e.block = QByteArray::fromHex(o.value(QStringLiteral("blockHex")).toString().toLatin1()).toStdString();
    e.records = o.value(QStringLiteral("records")).toArray();
    return e;
}

// Everything written to file descriptor 2 while it lives.
class TStderrCapture
{
public:
    TStderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(2);
        m_file = std::tmpfile();
        dup2(fileno(m_file), 2);
    }
    ~TStderrCapture() { Text(); }
    std::string Text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            AppendAll(m_file, m_text);
            std::fclose(m_file);
        }
        return m_text;
    }

private:
    int m_saved = -1;
    FILE* m_file = nullptr;
    std::string m_text;
};

// A book in memory behind getBlock. Every request is checked against the rules of the interface.
struct TMemoryBook {
    std::string bytes;
    bool inCall = true;  // the test sets it false between its calls into the reader
    int failAtCall = -1; // the request number that fails, -1 for none
    int calls = 0;
    unsigned long bytesRead = 0;
    int outside = 0; // requests past the end, over 64 KiB or outside the caller's calls
    std::mutex* lock = nullptr;

    ZavFileAccess Access() { return ZavFileAccess{bytes.size(), &TMemoryBook::GetBlock, this}; }

    static int GetBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
    {
        auto* book = static_cast<TMemoryBook*>(param);
        const int call = book->calls++;
        if (!book->inCall || size > 65536 || position > book->bytes.size() || size > book->bytes.size() - position)
            ++book->outside;
        if (call == book->failAtCall || position + size > book->bytes.size())
            return 0;
        std::memcpy(buffer, book->bytes.data() + position, size);
        book->bytesRead += size;
        return 1;
    }
};

// Runs work on a thread with a stack of stackBytes, as a reader in a small worker would.
inline void RunOnStack(size_t stackBytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto* copy = new std::function<void()>(work);
    pthread_create(
        &thread, &attributes,
        [](void* p) -> void* {
            auto* f = static_cast<std::function<void()>*>(p);
            (*f)();
            delete f;
            return nullptr;
        },
        copy);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// One read of a book the way the PDF reader does it: size, version, then the block.
struct TReadResult {
    bool opened = false;
    int size = 0;
    int version = 0;
    int copied = 0;
    std::string block;
};

inline TReadResult ReadOpened(ZavDataReader* reader)
{
    TReadResult r;
    r.opened = reader != nullptr;
    if (!reader)
        return r;
    r.size = ReadZAVData(reader, nullptr, 0, 1);
    r.version = ReadZAVData(reader, nullptr, 0, 2);
    if (r.size > 0) {
        r.block.assign(static_cast<size_t>(r.size), '\0');
        r.copied = ReadZAVData(reader, reinterpret_cast<unsigned char*>(&r.block[0]), r.size, 1);
    }
    return r;
}

inline TReadResult ReadBook(const std::string& path, ZavFileAccess* access)
{
    ZavReaderParam param{0, access};
    ZavDataReader* reader = OpenZAVDataReader(path.c_str(), &param);
    const TReadResult r = ReadOpened(reader);
    CloseZAVDataReader(reader);
    return r;
}

// The bytes of a list as the data format lays them out; parsing them gives the list back.
inline std::string EncodeList(const ZavHotList& list, bool withLeaders)
{
    std::string out;
    auto put = [&out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(value >> (8 * i)));
    };
    for (int i = 0; i < list.count; ++i) {
        const ZavHotArea& a = list.items[i];
        put(a.suffix, 4);
        put(a.pageNo, 2);
        put(a.fillRule, 1);
        if (withLeaders) {
            put(a.leaderFirst, 4);
            put(a.leaderLast, 4);
        }
        put(static_cast<uint64_t>(a.pathCount), 1);
        for (int p = 0; p < a.pathCount; ++p) {
            put(static_cast<uint64_t>(a.paths[p].pointCount), 2);
            out.append(reinterpret_cast<const char*>(a.paths[p].points),
                       static_cast<size_t>(a.paths[p].pointCount) * sizeof(ZavHotPoint));
        }
    }
    return out;
}

} // namespace pdftest
