#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The goods base information of a container file and the reader of the goods block that the
// download side appends to a container. The registry keeps one record per container.

class ZAVFile;

// Goods base information of a container file: appended to downloaded files, or filled from the
// container itself. The texts keep the order in which the appended block stores them.
struct ProductBaseInfo {
    bool isDefault = false;
    std::string author;
    std::string fileFormat;
    std::string goodsName;
    std::string goodsID;
    std::string language;
    std::string producer;
    std::string productImgUrl;
    std::string publicationName;
    std::string zavPrefixCode;
    std::string publisher;
    std::string publishing;
    std::string size;
    std::string timeBuying;
    std::string uuid;
};

// Reads the 14 zero-terminated texts (author first, uuid last) from the first count bytes;
// texts missing at the end stay empty. Returns the bytes consumed.
size_t readBaseInfoTexts(ProductBaseInfo& info, const uint8_t* bytes, size_t count);
// Reads the block at the end of an open-able file: mark, flag byte, texts, 32-bit length.
// True when the block is well formed and carries a goods id.
bool getBaseInfoFromFile(ZAVFile& file, ProductBaseInfo& info);
