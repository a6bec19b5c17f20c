/*
 * Finds and decodes the goods block at the end of a container file. The block is located
 * backwards: the last four bytes give its length, which leads to the mark, the flag byte and the
 * texts. getBaseInfoFromFile checks each step before it uses the result, then passes the bytes
 * after the flag to readBaseInfoTexts.
 */
#include "libzavx-universal/ProductBaseInfo.h"

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/containers/ZAVByteOrder.h"
#include "libzavx-universal/containers/ZAVFile.h"

#include <cstring>
#include <vector>

using zavbytes::le32;

namespace {

// A short read counts as failure. On success the file stands right behind the bytes read, which
// getBaseInfoFromFile relies on after the mark.
bool readAt(ZAVFile& file, int64_t offset, void* buffer, int64_t length)
{
    return file.seek(offset) == offset && file.read(buffer, length) == length;
}

} // namespace

size_t readBaseInfoTexts(ProductBaseInfo& info, const uint8_t* bytes, size_t count)
{
    // This order is the stored order; moving an entry would shift texts into the wrong fields.
    std::string* fields[] = {&info.author,        &info.fileFormat, &info.goodsName,     &info.goodsID,
                             &info.language,      &info.producer,   &info.productImgUrl, &info.publicationName,
                             &info.zavPrefixCode, &info.publisher,  &info.publishing,    &info.size,
                             &info.timeBuying,    &info.uuid};
    size_t position = 0;
    for (std::string* field : fields) {
        if (position >= count)
            break;
        const void* zero = std::memchr(bytes + position, 0, count - position);
        const size_t end = zero ? size_t(static_cast<const uint8_t*>(zero) - bytes) : count;
        field->assign(reinterpret_cast<const char*>(bytes + position), end - position);
        position = zero ? end + 1 : count;
    }
    return position;
}

bool getBaseInfoFromFile(ZAVFile& file, ProductBaseInfo& info)
{
    // A file that was already open stays open for its caller.
    const bool opened = !file.isOpen();
    if (opened && !file.mOpen(0))
        return false;
    const int64_t size = file.size();
    uint8_t word[4] = {0};
    bool ok = size >= 9 && readAt(file, size - 4, word, 4);
    const int64_t length = ok ? int64_t(le32(word)) : 0;
    // The block holds at least its mark and flag, and starts inside the file.
    if (ok && (length < 5 || length > size - 4)) {
        ZAV_DEBUG("illegal extra len: %d\n", static_cast<int>(length));
        ok = false;
    }
    if (ok && (!readAt(file, size - 4 - length, word, 4) || le32(word) != 0xFB39807Au)) {
        ZAV_DEBUG("wrong magic: %x\n", le32(word));
        ok = false;
    }
    std::vector<uint8_t> block(ok ? static_cast<size_t>(length - 4) : 0);
    ok = ok && file.read(block.data(), int64_t(block.size())) == int64_t(block.size());
    if (ok) {
        // The length check above guarantees at least this one byte.
        info.isDefault = block[0] != 0;
        readBaseInfoTexts(info, block.data() + 1, block.size() - 1);
    }
    if (opened)
        file.close();
    return ok && !info.goodsID.empty();
}
