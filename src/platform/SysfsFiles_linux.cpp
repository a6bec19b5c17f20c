/*
 * Reads sysfs attributes and follows its links, with an empty string as the answer for failure.
 */
#include "platform/SysfsFiles.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace platform {

std::string FirstLineOf(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string WholeDiskFolder(const std::string& device, const std::string& sysRoot)
{
    // A name with a slash would lead out of the block-device folder.
    if (device.empty() || device.find('/') != std::string::npos)
        return std::string();
    const std::string node = ResolvedPath(sysRoot + "/dev/block/" + device);
    if (node.empty())
        return node;
    struct stat st {
    };
    // The kernel gives only partitions an attribute of this name. For 8:1, a node ending in
    // /block/sda/sda1 has it and is cut at the last slash to /block/sda; the disk's own node is
    // returned unchanged.
    const bool partition = stat((node + "/partition").c_str(), &st) == 0;
    return partition ? node.substr(0, node.find_last_of('/')) : node;
}

} // namespace platform
